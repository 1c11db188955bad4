// "journal_<user>.db": the intent of one account change that touches more
// than one file, written and flushed whole before the first of them
// changes and removed once all of them are written. Restoring the account
// redoes a complete intent and drops an incomplete one.
//
// Layout (little-endian):
//   header   "TJNL", u32 version (1), u32 body length, u32 operation count
//   body     per operation: u8 kind (1 replace, 2 append, 3 remove),
//            u8 file-kind length, the file kind ("setting", ...),
//            u64 kept length (append: the file's length before; else 0),
//            u32 data length, the data (replace: the new content;
//            append: the bytes written after the kept length)
//   trailer  u32 CRC-32 of header and body, "TEND" (the commit mark)
// An intent is complete when its length matches, its checksum holds and
// the commit mark is there. Redoing an operation gives the same file
// however often it is repeated (an append keeps exactly the kept length).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class journal_op_kind : std::uint8_t { replace = 1, append = 2, remove = 3 };

struct journal_op {
  journal_op_kind kind = journal_op_kind::replace;
  std::string file;  // the file kind, one of account_files::is_written_kind
  std::uint64_t keep = 0;
  std::string data;
};

std::string encode_journal(const std::vector<journal_op>& ops);

// True with `out` filled when `bytes` is a complete intent of known file
// kinds; false (torn, damaged, foreign) otherwise.
bool decode_journal(const std::string& bytes, std::vector<journal_op>* out);

// Writes one operation to the file at `path`; the system's error, 0 done.
int apply_journal_op(const journal_op& op, const std::string& path);
