// One entry of the user's stock pool, as the sign-in module copies it into
// its callers' buffers (slots 3 and 5): 100 bytes, the first 40 of them the
// list record it came from, the rest zero.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct stock_entry {
  // Decimal digits as text; NUL-terminated only when shorter than the field.
  char code[10];
  // GBK text; NUL-terminated only when shorter than the field.
  char name[28];
  // Copied unchanged from the list file.
  std::uint16_t extra;
  // Always zero.
  std::uint8_t reserved[60];
};
#pragma pack(pop)

static_assert(sizeof(stock_entry) == 100);
static_assert(offsetof(stock_entry, code) == 0);
static_assert(offsetof(stock_entry, name) == 10);
static_assert(offsetof(stock_entry, extra) == 38);
static_assert(offsetof(stock_entry, reserved) == 40);
