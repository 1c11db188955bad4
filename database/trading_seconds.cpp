#include "database/trading_seconds.h"

int trading_seconds_of(unsigned hour, unsigned minute, unsigned second) {
  const int c = int(minute) * 60 + int(second);
  switch (hour) {
    case 9: return c - 1800;
    case 10: return c + 1800;
    case 11: return c + 5400;
    case 13: return c + 7200;
    case 14: return c + 10800;
    case 15: return trading_close_seconds;
    default: return 0;
  }
}

int trading_seconds_of(const date_stamp& moment) {
  return trading_seconds_of(moment.hour(), moment.minute(), moment.second());
}

void set_trading_time(date_stamp* moment, int t) {
  if (t < 0) {
    // Before the open: plain clock arithmetic back from 9:30:00. (Dividing a
    // negative value the way the table below does would give a negative
    // second, which the 6-bit field cannot hold.)
    int s = 9 * 3600 + 30 * 60 + t;
    if (s < 0) s = 0;
    moment->set_time(unsigned(s / 3600), unsigned(s / 60 % 60), unsigned(s % 60));
    return;
  }
  const int q = t / 1800;
  const int b = t / 60;
  const unsigned second = unsigned(t % 60);
  switch (q) {
    case 0: moment->set_time(9, unsigned(b + 30), second); return;
    case 1:
    case 2: moment->set_time(10, unsigned((b - 30) % 60), second); return;
    case 3: moment->set_time(11, unsigned((b - 90) % 30), second); return;
    case 4:
    case 5: moment->set_time(13, unsigned((b - 120) % 60), second); return;
    case 6:
    case 7: moment->set_time(14, unsigned((b - 180) % 60), second); return;
    default: moment->set_time(15, 0, 0); return;
  }
}

date_stamp with_trading_time(date_stamp moment, int t) {
  set_trading_time(&moment, t);
  return moment;
}
