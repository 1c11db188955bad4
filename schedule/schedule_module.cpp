// schedule module: the replay clock (replay_clock.h) behind the operation
// table of schedule_interface.h. Its thread starts on MSG_START and is
// stopped and joined on MSG_STOP, or by halt, or at the latest when the
// instance is destroyed.
#include "database/database_interface.h"
#include "schedule/module_replay_driver.h"
#include "schedule/replay_clock.h"
#include "schedule/schedule_interface.h"

namespace {

class schedule_instance final : public schedule_interface {
 public:
  explicit schedule_instance(host_interface* host) : driver_(host), clock_(&driver_) {}
  ~schedule_instance() override { clock_.stop(); }

  int on_message(int code, int) override {
    try {
      if (code == MSG_START) clock_.start();
      if (code == MSG_STOP) clock_.stop();
      // Trading mode ended with the session: nothing to play until the
      // person chooses a mode again. A late message of an earlier session
      // ends nothing (the database still has a run mode): it is ignored.
      if (code == MSG_SESSION_END && driver_.run_mode() == RUN_MODE_NONE) clock_.pause();
    } catch (...) {
    }
    return 0;
  }

  std::uint8_t get_replay_moment(date_stamp* out) override {
    try {
      return clock_.replay_moment(out) ? 1 : 0;
    } catch (...) {
      return 0;
    }
  }

  bool play() override { return guarded(false, [&] { return clock_.play(); }); }
  void pause() override {
    guarded(0, [&] {
      clock_.pause();
      return 0;
    });
  }
  bool set_speed(std::int32_t speed) override { return guarded(false, [&] { return clock_.set_speed(speed); }); }
  bool seek(std::int32_t t) override { return guarded(false, [&] { return clock_.seek(t); }); }
  std::int32_t step_to_next_trade(stock_handle* stock) override {
    return guarded(-1, [&] { return clock_.step_to_next_trade(stock); });
  }
  bool get_state(replay_clock_state* out) override {
    return guarded(false, [&] {
      if (!out) return false;
      *out = clock_.state();
      return true;
    });
  }
  std::int32_t enter_run_mode(std::int32_t mode, date_stamp* day) override {
    return guarded(-1, [&] { return clock_.enter_run_mode(mode, day); });
  }
  bool play_until(std::int32_t t) override { return guarded(false, [&] { return clock_.play_until(t); }); }
  bool wait_until_paused(std::int32_t timeout_ms) override {
    return guarded(false, [&] { return clock_.wait_until_paused(timeout_ms); });
  }
  void halt() override {
    guarded(0, [&] {
      clock_.stop();
      return 0;
    });
  }

  void ensure_stock_loaded(stock_handle* stock) override {
    guarded(0, [&] {
      driver_.ensure_loaded(stock);
      return 0;
    });
  }

 private:
  // Nothing is thrown across the table: a failure answers `neutral`.
  template <typename T, typename F>
  static T guarded(T neutral, F&& f) {
    try {
      return f();
    } catch (...) {
      return neutral;
    }
  }

  module_replay_driver driver_;
  replay_clock clock_;
};

}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface* host) {
  try {
    return host ? new schedule_instance(host) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) { delete instance; }
