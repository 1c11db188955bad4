#include "database/account/account_journal.h"

#include <cstring>

#include "database/account/account_files.h"
#include "platform/durable_file.h"

namespace {

constexpr char head_mark[4] = {'T', 'J', 'N', 'L'};
constexpr char commit_mark[4] = {'T', 'E', 'N', 'D'};
constexpr std::uint32_t journal_version = 1;
constexpr std::size_t header_size = 16;
constexpr std::size_t trailer_size = 8;

std::uint32_t crc32_of(const std::string& bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<unsigned char>(bytes[i]);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void put(std::string* out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(char((value >> (8 * i)) & 0xFF));
}

struct reader {
  const std::string& bytes;
  std::size_t at;
  std::size_t end;
  bool take(std::uint64_t* value, int n) {
    if (end - at < std::size_t(n)) return false;
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= std::uint64_t(static_cast<unsigned char>(bytes[at + std::size_t(i)])) << (8 * i);
    at += std::size_t(n);
    *value = v;
    return true;
  }
  bool take(std::string* out, std::uint64_t n) {
    if (end - at < n) return false;
    out->assign(bytes, at, std::size_t(n));
    at += std::size_t(n);
    return true;
  }
};

}  // namespace

std::string encode_journal(const std::vector<journal_op>& ops) {
  std::string body;
  for (const journal_op& op : ops) {
    put(&body, std::uint8_t(op.kind), 1);
    put(&body, op.file.size(), 1);
    body += op.file;
    put(&body, op.keep, 8);
    put(&body, op.data.size(), 4);
    body += op.data;
  }
  std::string out(head_mark, 4);
  put(&out, journal_version, 4);
  put(&out, body.size(), 4);
  put(&out, ops.size(), 4);
  out += body;
  put(&out, crc32_of(out, out.size()), 4);
  out.append(commit_mark, 4);
  return out;
}

bool decode_journal(const std::string& bytes, std::vector<journal_op>* out) {
  if (bytes.size() < header_size + trailer_size || std::memcmp(bytes.data(), head_mark, 4) != 0) return false;
  reader r{bytes, 4, bytes.size()};
  std::uint64_t version = 0, body = 0, count = 0;
  r.take(&version, 4);
  r.take(&body, 4);
  r.take(&count, 4);
  if (version != journal_version || bytes.size() != header_size + body + trailer_size) return false;
  const std::size_t signed_size = header_size + std::size_t(body);
  std::uint64_t crc = 0;
  reader t{bytes, signed_size, bytes.size()};
  t.take(&crc, 4);
  if (std::memcmp(bytes.data() + signed_size + 4, commit_mark, 4) != 0 || crc != crc32_of(bytes, signed_size))
    return false;
  r.end = signed_size;
  std::vector<journal_op> ops;
  for (std::uint64_t i = 0; i < count; ++i) {
    journal_op op;
    std::uint64_t kind = 0, name = 0, size = 0;
    if (!r.take(&kind, 1) || kind < 1 || kind > 3 || !r.take(&name, 1) || !r.take(&op.file, name) ||
        !account_files::is_written_kind(op.file) || !r.take(&op.keep, 8) || !r.take(&size, 4) ||
        !r.take(&op.data, size))
      return false;
    op.kind = journal_op_kind(kind);
    ops.push_back(std::move(op));
  }
  if (r.at != r.end) return false;
  out->swap(ops);
  return true;
}

int apply_journal_op(const journal_op& op, const std::string& path) {
  switch (op.kind) {
    case journal_op_kind::replace:
      return platform::replace_file_checked(path, op.data.data(), op.data.size());
    case journal_op_kind::append:
      return platform::rewrite_file_from(path, op.keep, op.data.data(), op.data.size());
    case journal_op_kind::remove:
      return platform::remove_file_durably(path);
  }
  return 0;
}
