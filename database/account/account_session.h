// The account of the signed-in user over its session: bound at sign-in
// (lock taken, files checked), opened when its settings are restored,
// ended at sign-out, session end or a session taken over. Only a bound
// account's files are ever touched: while nobody is signed in, while
// another program holds the account, or while it is damaged, the account
// store is bound to no user, so that every file operation fails.
//
// Locking: every function takes orders_lock itself, except as noted; none
// may be called holding store_lock. end_account_session and
// begin_account_session may wait for the matching worker and must be
// called holding no lock.
#pragma once

#include <string>

#include "database/account_state.h"

// MSG_LOGIN: ends the account of an earlier sign-in, then binds `user`'s
// (the name signin slot 7 reports): the name must follow the user-name
// rule, the account lock is taken before any account file is touched (the
// held lock is kept when the same user signs in again), and the files are
// checked; a torn append is cut. A refused account leaves the store
// unbound, with the reason kept for account_state.
void begin_account_session(const std::string& user);

// MSG_SESSION_END, MSG_SESSION_INVALID: trading mode ends (the matching
// worker joined, the orders and settings of an open account written), the
// account in memory is forgotten, the store unbound and the lock released.
void end_account_session();

// One of the ACCOUNT_ codes; `reason` (may be null) receives the reason of
// a refusal, in GBK, else "".
int account_state(std::string* reason);

// The user the account session belongs to; "" when none. Takes orders_lock.
std::string account_session_user();

bool account_is_open();
// Marks the settings in memory as the account's (or not). The caller holds
// orders_lock.
void set_account_open(bool open);

// Opens the bound account: checks its files (a damaged account is refused
// with a message naming the file and none of its files touched), then reads
// its settings; where no account exists a new one is made. With
// `restore_day` the replay day becomes the account's current day (a new
// account starts a period on a random day); without, the calendar stays and
// a missing account keeps the settings in memory. An account already open
// only has its settings read again (restore_day). False when refused or
// unbound. The caller holds orders_lock.
bool open_account(bool restore_day);

// Before a reset: a damaged account has its damaged files moved aside as
// "<name>.damaged-<stamp>" and becomes bound. True when the reset may go
// on (a bound account). The caller holds orders_lock.
bool prepare_account_reset();
