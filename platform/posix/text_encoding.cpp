#include "platform/text_encoding.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

namespace {

// Converts with iconv; each byte that starts an invalid or incomplete
// sequence becomes '?'.
std::string convert(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char buffer[4096];
  while (src_left > 0) {
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    std::size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip one byte and go on.
      out.push_back('?');
      ++src;
      --src_left;
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string gbk_to_utf8(std::string_view gbk) { return convert("UTF-8", "GB18030", gbk); }

std::string utf8_to_gbk(std::string_view utf8) { return convert("GBK//TRANSLIT", "UTF-8", utf8); }

}  // namespace platform
