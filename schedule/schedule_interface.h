// The schedule module's operation table (module 5): the replay clock.
// The other modules call slot 3 and slot 33; the slots between are the
// clock's own and are kept so that those two stay where callers expect them.
#pragma once

#include "database/date_stamp.h"
#include "module_api/module_api.h"

struct stock_handle;

class schedule_interface : public super_interface {
 public:
  // slot 0: destructor; slot 1: on_message.
  virtual void reserved_2() {}  // slot 2
  // slot 3: fills `out` with the current replay moment (date of the current
  // replay day and time of day); answers non-zero on success.
  virtual std::uint8_t get_replay_moment(date_stamp* out) = 0;
  virtual void reserved_4() {}   // slot 4
  virtual void reserved_5() {}   // slot 5
  virtual void reserved_6() {}   // slot 6
  virtual void reserved_7() {}   // slot 7
  virtual void reserved_8() {}   // slot 8
  virtual void reserved_9() {}   // slot 9
  virtual void reserved_10() {}  // slot 10
  virtual void reserved_11() {}  // slot 11
  virtual void reserved_12() {}  // slot 12
  virtual void reserved_13() {}  // slot 13
  virtual void reserved_14() {}  // slot 14
  virtual void reserved_15() {}  // slot 15
  virtual void reserved_16() {}  // slot 16
  virtual void reserved_17() {}  // slot 17
  virtual void reserved_18() {}  // slot 18
  virtual void reserved_19() {}  // slot 19
  virtual void reserved_20() {}  // slot 20
  virtual void reserved_21() {}  // slot 21
  virtual void reserved_22() {}  // slot 22
  virtual void reserved_23() {}  // slot 23
  virtual void reserved_24() {}  // slot 24
  virtual void reserved_25() {}  // slot 25
  virtual void reserved_26() {}  // slot 26
  virtual void reserved_27() {}  // slot 27
  virtual void reserved_28() {}  // slot 28
  virtual void reserved_29() {}  // slot 29
  virtual void reserved_30() {}  // slot 30
  virtual void reserved_31() {}  // slot 31
  virtual void reserved_32() {}  // slot 32
  // slot 33: called before a stock's data is used; when it returns the
  // handle's stock data is present.
  virtual void ensure_stock_loaded(stock_handle* stock) = 0;
};
