// One record of a stock name list file ("data/sh.txt", "data/sz.txt",
// "data/zs.txt"), once its packed container is unpacked: 40 bytes, no
// header, records back to back.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct list_record {
  // Decimal digits as text (six for A-share codes); NUL-terminated only when
  // shorter than the field.
  char code[10];
  // GBK text; NUL-terminated only when shorter than the field.
  char name[28];
  // Carried into the stock pool unchanged; this module does not interpret it.
  std::uint16_t extra;
};
#pragma pack(pop)

static_assert(sizeof(list_record) == 40);
static_assert(offsetof(list_record, code) == 0);
static_assert(offsetof(list_record, name) == 10);
static_assert(offsetof(list_record, extra) == 38);

inline constexpr std::size_t list_record_size = sizeof(list_record);
