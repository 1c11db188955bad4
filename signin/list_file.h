// Reading the unpacked content of a stock name list: 40-byte list records
// back to back, no header. Accepts arbitrary bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "signin/stock_entry.h"

// Appends one pool entry per whole record of `data` (size / 40 of them, in
// file order): 100 zero bytes with the record's 40 bytes over the first 40.
// A trailing fragment shorter than a record is ignored.
void parse_list_content(const std::uint8_t* data, std::size_t size, std::vector<stock_entry>* out);

// The integer value of an entry's code text: an optional sign and the
// leading decimal digits within the 10-byte field; none give 0.
std::int32_t stock_code_value(const stock_entry& entry);
