// The state of the signed-in user's account as the database instance
// reports it (get_account_state): whether there is an account to work on,
// whether it has been opened (its settings restored), or why it is refused.
#pragma once

inline constexpr int ACCOUNT_NO_USER = 0;           // nobody signed in, or the session ended
inline constexpr int ACCOUNT_CLOSED = 1;            // bound and usable; its settings not restored yet
inline constexpr int ACCOUNT_OPEN = 2;              // restored (or new): the settings in memory are the account's
inline constexpr int ACCOUNT_LOCKED_ELSEWHERE = 3;  // another program has it open
inline constexpr int ACCOUNT_DAMAGED = 4;           // a file is damaged; only a reset starts afresh
inline constexpr int ACCOUNT_NAME_INVALID = 5;      // the name cannot name account files
inline constexpr int ACCOUNT_LOCK_FAILED = 6;       // the lock file cannot be opened (no data directory)
