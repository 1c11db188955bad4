// desk_text: how the desk names sides and codes in its lines (GBK); the
// figures read as text_format.h writes them.
#pragma once

#include <cstdio>
#include <string>

#include "database/order_record.h"
#include "gui/text_format.h"
#include "support/code_text.h"

inline std::string trade_side_text(int side) {
  return side == ORDER_SIDE_BUY ? "买入" : side == ORDER_SIDE_SELL ? "卖出" : "?";
}

