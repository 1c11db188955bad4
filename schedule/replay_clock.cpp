#include "schedule/replay_clock.h"

#include <algorithm>
#include <chrono>

#include "database/database_interface.h"
#include "database/trading_seconds.h"
#include "module_api/module_api.h"
#include "platform/clock.h"

namespace {

constexpr int minute = 60;
// The thread's pace while not playing as fast as possible.
constexpr auto thread_period = std::chrono::milliseconds(20);
// A longer stall (a slow load, a busy machine) is replayed as this much, so
// that the replay never leaps ahead after the program was held up.
constexpr std::uint64_t max_elapsed_ms = 1000;

constexpr std::uint64_t pack_moment(std::uint32_t day_key, int time) {
  return std::uint64_t(day_key) << 32 | std::uint32_t(time);
}
constexpr std::uint32_t moment_day(std::uint64_t packed) { return std::uint32_t(packed >> 32); }
constexpr int moment_time(std::uint64_t packed) { return int(std::uint32_t(packed)); }

}  // namespace

replay_clock::replay_clock(replay_driver* driver) : driver_(driver) {}

replay_clock::~replay_clock() { stop(); }

void replay_clock::start() {
  std::lock_guard<std::mutex> guard(state_lock_);
  if (halted_ || thread_.joinable()) return;
  thread_ = std::thread([this] { thread_main(); });
  thread_id_ = thread_.get_id();
}

void replay_clock::stop() {
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    playing_ = false;
  }
  {
    // Waits for a drive in progress; none starts afterwards.
    std::lock_guard<std::recursive_mutex> drive(drive_lock_);
    std::lock_guard<std::mutex> guard(state_lock_);
    halted_ = true;
  }
  thread_stop_ = true;
  changed_.notify_all();
  if (std::this_thread::get_id() == thread_id_.load()) return;  // from inside a broadcast of the clock's own
  // Two threads may stop the clock at once (the quit command and a
  // termination signal): one joins, the other waits for that join.
  std::lock_guard<std::mutex> joining(join_lock_);
  if (thread_.joinable()) thread_.join();
}

bool replay_clock::consistent_day_and_moment(date_stamp* day, std::uint64_t* packed) {
  // The calendar day and the clock's moment change on the clock's thread one
  // after the other; a day read between the two would pair the old day with
  // the new day's moment and read as that old day's 9:30:00 again. Read the
  // moment around the day until it held still (a change is rare and brief).
  for (int attempt = 0;; ++attempt) {
    const std::uint64_t before = moment_.load();
    const bool have_day = driver_->current_day(day);
    *packed = moment_.load();
    if (*packed == before || attempt == 100) return have_day;
  }
}

bool replay_clock::replay_moment(date_stamp* out) {
  if (!out) return false;
  date_stamp day{};
  std::uint64_t packed = 0;
  if (!consistent_day_and_moment(&day, &packed)) return false;
  const int time = moment_day(packed) == day.date_key() ? moment_time(packed) : trading_open_seconds;
  *out = with_trading_time(day.date_only(), time);
  return true;
}

replay_clock_state replay_clock::state() {
  replay_clock_state s{};
  date_stamp day{};
  std::uint64_t packed = 0;
  const bool have_day = consistent_day_and_moment(&day, &packed);
  const bool started = have_day && moment_day(packed) == day.date_key();
  s.trading_seconds = started ? moment_time(packed) : trading_open_seconds;
  if (have_day) s.moment = with_trading_time(day.date_only(), s.trading_seconds);
  std::lock_guard<std::mutex> guard(state_lock_);
  s.speed = speed_;
  s.stop_at = stop_at_;
  s.days_started = days_started_;
  s.playing = playing_ ? 1 : 0;
  s.day_running = started && !day_ended_ ? 1 : 0;
  s.day_ended = started && day_ended_ ? 1 : 0;
  return s;
}

bool replay_clock::play() {
  if (driver_->run_mode() == RUN_MODE_NONE) return false;
  std::lock_guard<std::mutex> guard(state_lock_);
  if (halted_ || day_ended_) return false;
  playing_ = true;
  stop_at_ = -1;
  carry_ = 0;
  changed_.notify_all();
  return true;
}

bool replay_clock::play_until(int trading_seconds) {
  if (trading_seconds <= 0 || trading_seconds > trading_close_seconds) return false;
  if (driver_->run_mode() == RUN_MODE_NONE) return false;
  std::lock_guard<std::mutex> guard(state_lock_);
  if (halted_ || day_ended_) return false;
  if (trading_seconds <= moment_time(moment_.load())) return false;
  playing_ = true;
  stop_at_ = trading_seconds;
  carry_ = 0;
  changed_.notify_all();
  return true;
}

void replay_clock::pause() {
  std::lock_guard<std::mutex> guard(state_lock_);
  playing_ = false;
  stop_at_ = -1;
  changed_.notify_all();
}

void replay_clock::set_paused() { pause(); }

bool replay_clock::set_speed(int speed) {
  if (!is_replay_speed(speed)) return false;
  std::lock_guard<std::mutex> guard(state_lock_);
  speed_ = speed;
  carry_ = 0;
  changed_.notify_all();
  return true;
}

bool replay_clock::seek(int trading_seconds) {
  if (trading_seconds < 0 || trading_seconds > trading_close_seconds) return false;
  set_paused();
  std::lock_guard<std::recursive_mutex> drive(drive_lock_);
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (halted_) return false;
  }
  const int mode = driver_->run_mode();
  if (!follow_calendar_day()) return false;
  const int now = moment_time(moment_.load());
  if (trading_seconds >= now) {
    {
      std::lock_guard<std::mutex> guard(state_lock_);
      if (day_ended_) return false;
    }
    advance_to(trading_seconds);
    return true;
  }
  if (mode != RUN_MODE_FREE_REPLAY) return false;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    day_ended_ = false;
  }
  set_time(trading_seconds);
  driver_->refresh_stocks();
  return true;
}

int replay_clock::step_to_next_trade(stock_handle* stock) {
  if (!stock) return -1;
  set_paused();
  std::lock_guard<std::recursive_mutex> drive(drive_lock_);
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (halted_) return -1;
  }
  if (!follow_calendar_day()) return -1;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (day_ended_) return -1;
  }
  driver_->ensure_loaded(stock);
  driver_->refresh_stocks();
  const int now = moment_time(moment_.load());
  if (now >= trading_close_seconds) return -1;
  int next = driver_->next_trade_time(stock);
  if (next <= 0) return -1;  // no stock data, or no trade at all
  // A next trade in this very second (ticks that share one second): move
  // one second on, which passes it.
  if (next <= now) next = now + 1;
  advance_to(std::min(next, trading_close_seconds));
  return next;
}

int replay_clock::enter_run_mode(int mode, date_stamp* day) {
  if (!day || (mode != RUN_MODE_FREE_REPLAY && mode != RUN_MODE_TRADING)) return -1;
  set_paused();
  std::lock_guard<std::recursive_mutex> drive(drive_lock_);
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (halted_) return -1;
  }
  if (mode == RUN_MODE_TRADING && driver_->run_mode() == RUN_MODE_TRADING) return 2;
  if (mode == RUN_MODE_TRADING) driver_->restore_account_day(day);
  // The restored day's time of day is where the account stands on it (a
  // database that does not say leaves 0:00:00, read as 9:30:00): the day
  // resumes there, so that no stretch of it is traded twice.
  const int resume = mode == RUN_MODE_TRADING
                         ? std::clamp(trading_seconds_of(*day), trading_open_seconds, trading_close_seconds - 1)
                         : trading_open_seconds;
  const date_stamp restored = day->date_only();
  const int result = driver_->set_run_mode(mode, day);
  date_stamp current{};
  if (driver_->run_mode() != RUN_MODE_NONE && driver_->current_day(&current))
    begin_day(current, same_date(current, restored) ? resume : trading_open_seconds);
  return result;
}

bool replay_clock::wait_until_paused(int timeout_ms) {
  std::unique_lock<std::mutex> guard(state_lock_);
  changed_.wait_for(guard, std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms),
                    [this] { return !playing_ || halted_; });
  return !playing_;
}

void replay_clock::advance_by_wall_time(std::uint64_t elapsed_ms) {
  std::lock_guard<std::recursive_mutex> drive(drive_lock_);
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (halted_) return;
  }
  if (!follow_calendar_day()) {
    set_paused();  // nothing to replay: no run mode (a session that ended)
    return;
  }
  if (driver_->run_mode() == RUN_MODE_TRADING) {
    // The account takes no change while one waits to be written: the
    // replay stands still, so that no trade passes its orders by.
    if (driver_->account_write_waiting()) {
      set_paused();
      return;
    }
    if (day_end_owed_) {
      day_end_owed_ = false;
      end_day();
      return;
    }
  }
  int target;
  int stop_at;
  bool standing = false;
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (!playing_ || day_ended_) {
      carry_ = 0;
      standing = true;
    }
  }
  if (standing) {
    settle_moment();  // a pause, a seek or a step since the last look
    return;
  }
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    if (!playing_ || day_ended_) return;
    const int now = moment_time(moment_.load());
    if (speed_ == replay_speed_fastest) {
      target = (now / minute + 1) * minute;
    } else {
      carry_ += std::min(elapsed_ms, max_elapsed_ms) * std::uint64_t(speed_);
      target = now + int(carry_ / 1000);
      carry_ %= 1000;
    }
    target = std::min(target, trading_close_seconds);
    stop_at = stop_at_;
    if (stop_at >= 0) target = std::min(target, stop_at);
    if (target <= now) return;
  }
  advance_to(target);
  if (stop_at >= 0 && target >= stop_at) {
    {
      std::lock_guard<std::mutex> guard(state_lock_);
      if (stop_at_ != stop_at) return;  // a newer request made meanwhile
      playing_ = false;
      stop_at_ = -1;
      changed_.notify_all();
    }
    settle_moment();  // the target reached: written before anyone reads the pause
  }
}

void replay_clock::settle_moment() {
  if (!moment_unsettled_) return;
  moment_unsettled_ = false;
  if (driver_->run_mode() == RUN_MODE_TRADING) driver_->moment_settled();
}

void replay_clock::thread_main() {
  std::uint64_t last = platform::tick_count_ms();
  while (!thread_stop_) {
    bool racing;
    {
      std::unique_lock<std::mutex> guard(state_lock_);
      racing = playing_ && speed_ == replay_speed_fastest && !day_ended_;
      if (!racing) changed_.wait_for(guard, thread_period, [this] { return thread_stop_.load(); });
    }
    if (thread_stop_) break;
    const std::uint64_t now = platform::tick_count_ms();
    advance_by_wall_time(now - last);
    last = now;
    if (racing) std::this_thread::yield();  // let the other threads have the locks between steps
  }
}

bool replay_clock::follow_calendar_day() {
  if (driver_->run_mode() == RUN_MODE_NONE) return false;
  date_stamp day{};
  if (!driver_->current_day(&day)) return false;
  if (moment_day(moment_.load()) != day.date_key()) begin_day(day, trading_open_seconds);
  return true;
}

void replay_clock::begin_day(const date_stamp& day, int resume_at) {
  driver_->free_stocks();
  {
    std::lock_guard<std::mutex> guard(state_lock_);
    day_ended_ = false;
    carry_ = 0;
    ++days_started_;
    moment_ = pack_moment(day.date_key(), trading_open_seconds);
    changed_.notify_all();
  }
  driver_->broadcast(MSG_DAY_START);
  // A resumed day stands where the account got to before anything reads
  // the moment again (the refresh writes it), never at its 9:30:00.
  if (resume_at > trading_open_seconds) set_time(std::min(resume_at, trading_close_seconds - 1));
  moment_unsettled_ = true;
  driver_->refresh_stocks();
  // A trading period's first day waits at its 9:30:00, after its start,
  // until the person plays on: the period that ended is looked back on
  // first.
  if (driver_->run_mode() == RUN_MODE_TRADING && driver_->period_first_day()) set_paused();
}

void replay_clock::advance_to(int target) {
  int t = moment_time(moment_.load());
  const bool trading = driver_->run_mode() == RUN_MODE_TRADING;
  while (t < target) {
    {
      std::lock_guard<std::mutex> guard(state_lock_);
      if (halted_) return;
    }
    const int next = std::min(target, (t / minute + 1) * minute);
    set_time(next);
    if (next % minute == 0 && next < trading_close_seconds) {
      if (trading && driver_->has_pending_orders()) driver_->run_matching();
      driver_->broadcast(MSG_DAY_CHECK);
    }
    t = next;
  }
  driver_->refresh_stocks();
  if (t >= trading_close_seconds) end_day();
}

void replay_clock::end_day() {
  const std::uint32_t ended = moment_day(moment_.load());
  // The 15:00:00 pass fills what the last trades cross and cancels the rest.
  const bool trading = driver_->run_mode() == RUN_MODE_TRADING;
  if (trading) driver_->run_matching();
  // A change that waits to be written holds the day at 15:00: the day end
  // when the pass's own change waits, the next day when the day end's does
  // (the calendar moves once it is written).
  if (trading && driver_->account_write_waiting()) {
    day_end_owed_ = true;
    stand_at_day_end();
    return;
  }
  driver_->broadcast(MSG_DAY_END);
  if (trading && driver_->account_write_waiting()) {
    stand_at_day_end();
    return;
  }
  // Trading always goes on with a replay day: the next one, or a new
  // period's first, which may be the very day that just ended. Free replay
  // goes on only when the calendar moved.
  const int mode = driver_->run_mode();
  date_stamp next{};
  if (mode != RUN_MODE_NONE && driver_->current_day(&next) && (mode == RUN_MODE_TRADING || next.date_key() != ended)) {
    begin_day(next, trading_open_seconds);
    return;
  }
  std::lock_guard<std::mutex> guard(state_lock_);
  day_ended_ = true;
  playing_ = false;
  stop_at_ = -1;
  changed_.notify_all();
}

void replay_clock::stand_at_day_end() {
  std::lock_guard<std::mutex> guard(state_lock_);
  day_ended_ = true;
  playing_ = false;
  stop_at_ = -1;
  changed_.notify_all();
}

void replay_clock::set_time(int trading_seconds) {
  moment_ = pack_moment(moment_day(moment_.load()), trading_seconds);
  moment_unsettled_ = true;
}
