// Where a trading account resumes: the moment file of account_moment.h kept
// up to date, the day-start processing run once per replay day, and the
// moment a restored account continues from.
#pragma once

#include "database/date_stamp.h"

// Writes the moment file from the replay clock's moment and the day-start
// record, in trading mode only (free replay leaves it alone). Takes
// orders_lock; a caller may hold it.
void save_account_moment();
// After a day end: the calendar's new current day at 9:30:00 (the clock
// still stands at the 15:00:00 of the day that ended, which may be the same
// date when a new period starts on it).
void save_next_day_moment();
// The same as save_account_moment during play, at most once per wall-clock second.
void note_replay_progress();

// Reads the day-start record and the T+1 switch of a restored account from
// its files (a missing moment file means neither has run). Takes orders_lock.
void load_account_moment();

// The day-start processing of the calendar's current day unless it already
// ran for that index (then nothing). Call holding no lock.
void run_day_start_once();

// The moment a trading account on `day` (its date) continues from: the
// later of the moment file's and of the latest placement or fill on that
// date in the account's files; the plain date (0:00:00, the day's start)
// when there is none, never later than
// the last second before 15:00:00 (the day end then still runs). Takes
// orders_lock.
date_stamp account_resume_moment(date_stamp day);

// The switch in force becomes the settings' one for calendar index `index`
// unless it was already fixed for that index. Caller holds orders_lock.
void fix_t_plus_one_for(int index);
