// The tick file (kind fenbi) after unpacking: a 26-byte header of field
// widths, then fixed-length records, one per trade.
//
//   header  offset  size  field
//                0     2  tick magic, signed 16-bit -103 (bytes 0x99 0xFF)
//                2     1  width of the trade price's yuan part   (0-2)
//                3     1  width of the trade price's cents part  (0-1)
//                4     1  width of the volume                    (0-4)
//                5     1  width of the direction code            (0-1)
//                6     5  widths of the five ask prices, level 1 first (0-4 each)
//               11     5  widths of the five bid prices
//               16     5  widths of the five ask volumes
//               21     5  widths of the five bid volumes
//
// A record is 2 + the sum of the 24 widths bytes: the time (u16,
// trading_seconds), then the fields in header order, each exactly its width
// (width 0: the field is absent and stays zero). Records run from offset 26
// to the end; a trailing fragment shorter than a record is ignored.
//
// Tick files are outside input; the decoder never reads outside the given
// content nor writes outside a record, whatever the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "database/tick_record.h"

inline constexpr std::int16_t tick_magic = -103;
inline constexpr std::size_t tick_header_size = 26;

// Appends one tick_record per whole record of `content` to `*out` and
// answers true. Answers false, appending nothing, when the content does not
// start with the tick magic, is shorter than the header, or the header gives
// a width outside the ranges above (negative, or wider than its field).
// A header with no record after it decodes to nothing (true).
bool decode_ticks(const std::uint8_t* content, std::size_t size, std::vector<tick_record>* out);
bool decode_ticks(const std::vector<std::uint8_t>& content, std::vector<tick_record>* out);
