// Stock codes as text: the six-digit form that data file names, stock
// handles and every message use.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The code zero-filled to six digits ("%06d"): 1 -> "000001", 600000 ->
// "600000"; a code of more digits keeps them all.
inline std::string code_text(std::int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", code);
  return text;
}
