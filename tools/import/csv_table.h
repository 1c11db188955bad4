// Reading the importer's CSV files: one record per line, fields separated
// by commas, blanks around a field dropped, a field may be enclosed in
// double quotes (then it may hold commas, and "" stands for one quote).
// Lines end with LF or CR LF; a UTF-8 byte-order mark at the start is
// skipped, and a file that is not UTF-8 is read as GBK; empty lines and lines starting with '#' are ignored. The first
// remaining line is the header.
#pragma once

#include <string>
#include <vector>

struct csv_row {
  int line = 0;  // 1-based line number in the file
  std::vector<std::string> fields;
};

struct csv_table {
  std::string path;
  csv_row header;  // field names as written (compare with lower_case)
  std::vector<csv_row> rows;
};

// False, with "<path>:<line>: <reason>" in `error`, when the file cannot be
// read, has no header, or a quoted field is not closed on its line.
bool read_csv_table(const std::string& path, csv_table* out, std::string* error);

// Splits one line (without its line end) into fields. False when a quoted
// field is not closed.
bool split_csv_line(const std::string& line, std::vector<std::string>* fields);

std::string lower_case(std::string text);
