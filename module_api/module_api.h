// The module contract: what the host and the six modules share.
//
// A module is a shared library "<name>.so" in the program directory with two
// plain exported functions, open_instance and close_instance, and one
// instance object. Operation tables are abstract classes whose virtual
// functions are declared in slot order; the "slot N" comments number them.
// Slot numbers mean declaration order, which every caller compiled against
// these headers relies on (the destructor takes two vtable entries under the
// Itanium ABI, but it is slot 0 here). Never reorder a table, only append.
//
// Nothing is thrown across a module boundary: every operation reports
// failure through its result.
#pragma once

#include <cstdint>

// The base of every module instance.
class super_interface {
 public:
  // slot 0: destroys the instance; called only through close_instance.
  virtual ~super_interface() = default;
  // slot 1: receives a message code; the base ignores it and answers 0.
  // Called on whatever thread broadcast; must be safe from any thread.
  virtual int on_message(int code, int param) {
    (void)code;
    (void)param;
    return 0;
  }
};

// What the host offers every module. Modules never destroy it.
class host_interface {
 public:
  // slot 0: the host's own.
  virtual ~host_interface() = default;
  // slot 1: the instance of module `index`; null for 0, for 7 or more, and
  // for a module not loaded (yet). The caller neither owns nor frees it.
  virtual super_interface* get_module(unsigned index) = 0;
  // slot 2: wakes the host's main thread, which then stops and unloads all
  // modules. Callable from any thread, also before the main thread sleeps.
  // Answers the previous suspend count (1 when the main thread was asleep).
  virtual int resume_main_thread() = 0;
  // slot 3: calls on_message(code, param) of modules 1..6 in that order on
  // the calling thread and answers module 6's result. Only for the time
  // when all six instances exist (after MSG_START, before MSG_STOP).
  virtual int broadcast(int code, int param) = 0;
};

// Module indices: the index is a module's identity.
enum module_index : unsigned {
  MODULE_NONE = 0,
  MODULE_HERALD = 1,
  MODULE_SIGNIN = 2,
  MODULE_DATABASE = 3,
  MODULE_FORMULA = 4,
  MODULE_SCHEDULE = 5,
  MODULE_GUI = 6,
  MODULE_COUNT = 7,
};

// The library file of each index; entry 0 fills the slot and is never loaded.
inline constexpr const char* module_file_names[MODULE_COUNT] = {
    "_center.exe_useless", "herald.so", "signin.so", "database.so",
    "formula.so",          "schedule.so", "gui.so",
};

// Message codes. The top byte is the index of the module that defines the
// code; 0 and -1 belong to the host. `param` is 0 for all of them.
inline constexpr int MSG_START = 0;                        // host -> 3..6, once, after loading
inline constexpr int MSG_STOP = -1;                        // host -> 3..6, once, before closing
inline constexpr int MSG_LOGIN = 0x2000000;                // signin: a sign-in succeeded
inline constexpr int MSG_SESSION_INVALID = 0x2000001;      // signin: server rejected the session
inline constexpr int MSG_SESSION_END = 0x2000002;          // signin: the watchdog was told to stop
inline constexpr int MSG_DAY_START = 0x5000001;            // schedule: a replay day begins
inline constexpr int MSG_DAY_END = 0x5000002;              // schedule: a replay day ends
inline constexpr int MSG_DAY_CHECK = 0x5000004;            // schedule: during the day, may repeat
inline constexpr int MSG_DAY_CHECK_ON = 0x6000002;         // gui: MSG_DAY_CHECK may now act

// The two exports, by name and type.
inline constexpr const char* open_instance_export = "open_instance";
inline constexpr const char* close_instance_export = "close_instance";
extern "C" {
// Creates (or, for single-instance modules, returns) the instance; null
// when the module could not be created.
typedef super_interface* (*open_instance_fn)(host_interface* host);
// Destroys the instance through its virtual destructor; null does nothing.
// When it returns, no thread runs the module's code any more.
typedef void (*close_instance_fn)(super_interface* instance);
}

// Marks the two exports of a module; everything else stays hidden.
#define TARSEL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))
