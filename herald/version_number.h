// A release number: year (major, printed with four digits) and sp (minor,
// printed as "beta" with two digits).
#pragma once

#include <cstdint>

struct version_number {
  int year = 0;
  int sp = 0;

  // The order value year * 100 + sp, computed and compared as an unsigned
  // 32-bit number (so 2010 beta 00 = 201000 is above 2009 beta 99 = 200999).
  std::uint32_t order() const {
    return static_cast<std::uint32_t>(year) * 100u + static_cast<std::uint32_t>(sp);
  }
};
