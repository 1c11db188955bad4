// The market segment of a stock code, as the sign-in module classifies it
// (signin slot 9 get_market: 2 Shanghai, 1 Shenzhen, 3 index, 0 none).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "module_api/module_api.h"

// Answers the market number of a code number, as signin's get_market does.
using market_lookup = std::function<int(int code)>;

// The lookup that asks the sign-in module through `host` on every call
// (module 2, slot 9). Answers 0 when `host` is null or the module is not
// loaded. `host` must outlive the returned function.
market_lookup signin_market_lookup(host_interface* host);

// The number of a code text: its leading decimal digits ("000001" -> 1);
// a text without leading digits (or null) gives 0, a number beyond the
// 32-bit range gives INT32_MAX.
std::int32_t code_number(const char* code_text);

// The market text of a market number: 1 "sz", 2 "sh", 3 "zs", else "".
const char* market_text(int market);

// market_text(lookup(code_number(code_text))); "" when `lookup` is empty.
std::string market_of_code(const char* code_text, const market_lookup& lookup);
