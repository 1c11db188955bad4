// data_kind: the kinds of market data file, by the short words of their
// file names. Callers pass the number; values outside 0..7 name no kind.
//
//   kind        content                                 one file per
//   fenbi       ticks with the five-level book          code and trading day
//   m5          five-minute bars, 48 per day            code and calendar month
//   day         daily bars                              code and calendar year
//   ex          corporate actions                       code
//   gb          share capital (float shares)            code
//   tl          trading calendar                        (one file)
//   date_limit  first trading date of every code        (one file)
//   syn         the mark of a day whose ticks were made     code and trading day
//               from minute bars (tarsel_import): its
//               date (a day_date); no file for real ticks
// Imported trees may also hold "data/st_days.db" (support/st_days.h), read
// by the desk alone and named by no kind here.
#pragma once

enum class data_kind : int {
  fenbi = 0,
  m5 = 1,
  day = 2,
  ex = 3,
  gb = 4,
  tl = 5,
  date_limit = 6,
  syn = 7,
};
