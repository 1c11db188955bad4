#include "database/market_data/market_of_code.h"

#include "signin/signin_interface.h"
#include "support/leading_integer.h"

market_lookup signin_market_lookup(host_interface* host) {
  return [host](int code) -> int {
    if (!host) return 0;
    super_interface* module = host->get_module(MODULE_SIGNIN);
    if (!module) return 0;
    return static_cast<signin*>(module)->get_market(code);
  };
}

std::int32_t code_number(const char* code_text) {
  if (!code_text) return 0;
  return leading_integer(code_text, leading_blanks::refused, leading_sign::refused);
}

const char* market_text(int market) {
  switch (market) {
    case 1: return "sz";
    case 2: return "sh";
    case 3: return "zs";
    default: return "";
  }
}

std::string market_of_code(const char* code_text, const market_lookup& lookup) {
  if (!lookup) return std::string();
  return market_text(lookup(code_number(code_text)));
}
