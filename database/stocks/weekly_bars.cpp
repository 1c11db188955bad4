#include "database/stocks/weekly_bars.h"

namespace {

long day_number(date_stamp d) { return days_from_civil(int(d.year()), d.month(), d.day()); }

}  // namespace

long days_from_civil(int year, unsigned month, unsigned day) {
  // Howard Hinnant's days_from_civil: proleptic Gregorian calendar.
  year -= month <= 2;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(year - era * 400);
  const unsigned doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

int weekday_of(date_stamp date) {
  const long z = day_number(date);
  return static_cast<int>(z >= -4 ? (z + 4) % 7 : (z + 5) % 7 + 6);  // 1970-01-01 was a Thursday
}

void weekly_bars(const std::vector<chart_bar>& daily, std::vector<chart_bar>* weekly) {
  std::size_t i = 0;
  while (i < daily.size()) {
    chart_bar week = daily[i];
    const long friday = day_number(week.stamp) + (5 - weekday_of(week.stamp));
    for (++i; i < daily.size() && day_number(daily[i].stamp) <= friday; ++i) {
      const chart_bar& d = daily[i];
      fold_price(week.high, week.low, d.high);
      fold_price(week.high, week.low, d.low);
      week.close = d.close;
      week.volume += d.volume;
      week.amount += d.amount;
      week.turnover += d.turnover;
      week.stamp = d.stamp;
    }
    weekly->push_back(week);
  }
}
