// Tests are compiled with GBK as execution charset, like the product. A
// text a person reads on Linux (UTF-8) is written as u8"..." and turned into
// bytes with utf8().
#pragma once

#include <string>

namespace test_support {

inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace test_support
