/*
 * Copies packed list records into zeroed pool entries and reads an entry's code text as a number.
 */
#include "signin/list_file.h"

#include <cstring>
#include <string_view>

#include "signin/list_record.h"
#include "support/leading_integer.h"

void parse_list_content(const std::uint8_t* data, std::size_t size, std::vector<stock_entry>* out) {
  if (!data) return;
  // Integer division drops a partial record: 85 bytes give 2 entries and leave 5 bytes unread.
  const std::size_t count = size / list_record_size;
  out->reserve(out->size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    stock_entry entry{};
    static_assert(sizeof entry.code + sizeof entry.name + sizeof entry.extra == list_record_size);
    std::memcpy(&entry, data + i * list_record_size, list_record_size);
    out->push_back(entry);
  }
}

std::int32_t stock_code_value(const stock_entry& entry) {
  // The explicit length bounds the read, since a code filling all ten bytes has no terminator.
  return leading_integer(std::string_view(entry.code, sizeof entry.code), leading_blanks::refused,
                         leading_sign::accepted);
}
