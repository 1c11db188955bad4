#include "database/market_data/data_file_path.h"

#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/program_path.h"

namespace {

constexpr std::size_t max_code_digits = 10;

// Appends `segment` and a separator to both.
void add_directory(std::string* local, std::string* url, const std::string& segment) {
  *local += segment;
  *local += '/';
  *url += segment;
  *url += '/';
}

// Creates the directory and those on the way to it. Paths are built on
// every lookup, so an existing directory costs one check, not one mkdir per
// level. The data directory itself, made here on the first fetch, holds
// the person's account files too: nobody else's to read (0700).
void make_directory(const std::string& dir) {
  if (platform::file_exists(dir)) return;
  platform::create_directories(platform::program_dir() + "data", 0700);
  platform::create_directories(dir);
}

std::string four_digits(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u", value);
  return text;
}

}  // namespace

bool valid_code_text(const char* code) {
  if (!code) return false;
  const std::size_t length = std::strlen(code);
  if (length == 0 || length > max_code_digits) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (code[i] < '0' || code[i] > '9') return false;
  return true;
}

bool data_file_path(date_stamp date, const char* code, data_kind kind, const market_lookup& market,
                    std::string* local_path, std::string* relative_url) {
  std::string local = platform::program_dir() + "data/";
  std::string url = "data/";
  bool named = false;

  const int value = static_cast<int>(kind);
  if (((value >= 0 && value <= 4) || kind == data_kind::syn) && valid_code_text(code)) {
    const std::string market_segment = market_of_code(code, market);
    char name[64];
    named = true;
    switch (kind) {
      case data_kind::fenbi:
      case data_kind::syn:
      case data_kind::m5:
      case data_kind::day: {
        const bool ticks = kind == data_kind::fenbi || kind == data_kind::syn;
        const char* word = ticks ? "fenbi" : kind == data_kind::m5 ? "m5" : "day";
        add_directory(&local, &url, "db");
        add_directory(&local, &url, four_digits(date.year()));
        add_directory(&local, &url, market_segment);
        add_directory(&local, &url, code);
        add_directory(&local, &url, word);
        if (ticks)
          std::snprintf(name, sizeof name, "%04u%02u%02u-%s%s", date.year(), date.month(), date.day(), code,
                        kind == data_kind::syn ? ".syn" : ".dbz");
        else if (kind == data_kind::m5)
          std::snprintf(name, sizeof name, "%04u%02u-%s%s", date.year(), date.month(), code, ".db5");
        else
          std::snprintf(name, sizeof name, "%04u-%s%s", date.year(), code, ".day");
        break;
      }
      default: {
        const bool ex = kind == data_kind::ex;
        add_directory(&local, &url, ex ? "ex" : "gb");
        add_directory(&local, &url, market_segment);
        std::snprintf(name, sizeof name, "%s%s", code, ex ? ".ex" : ".gb");
        break;
      }
    }
    make_directory(local);
    local += name;
    url += name;
  } else if (kind == data_kind::tl || kind == data_kind::date_limit) {
    const char* name = kind == data_kind::tl ? "tl.db" : "date_limit.db";
    make_directory(local);
    local += name;
    url += name;
    named = true;
  } else {
    make_directory(local);
  }

  *local_path = std::move(local);
  if (relative_url) *relative_url = std::move(url);
  return named;
}
