// The system's texts are GBK bytes; a person on Linux reads UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// GBK (read as GB18030) to UTF-8. A byte sequence that is not valid GBK
// becomes '?' per offending byte; the rest still converts.
std::string gbk_to_utf8(std::string_view gbk);

// UTF-8 to GBK, for text a person typed. A character without a GBK form
// becomes '?'.
std::string utf8_to_gbk(std::string_view utf8);

}  // namespace platform
