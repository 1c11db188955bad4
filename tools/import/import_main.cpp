// tarsel_import: turns CSV files of one's own market data into a data
// server's tree (the one tarsel_market makes), all or nothing.
//
//   tarsel_import --out DIR [--stamp now|FILETIME] [--dry-run] FILE.csv...
//
// Each file's kind is known by its header line:
//   stocks    code,market,name[,listing_date]      market sh, sz or zs
//   calendar  date
//   daily     code,date,open,high,low,close,volume,amount
//   five      code,date,time,open,high,low,close,volume,amount
//             (time: end of the bar, 09:35:00 .. 15:00:00)
//   ticks     code,date,time,price,volume,direction
//             [,ask1,ask1_volume,..,ask5,ask5_volume,bid1,bid1_volume,..,bid5,bid5_volume]
//   actions   code,date,operation,operand   (add, subtract, multiply, divide)
//   capital   code,date,float_shares        (units of 10,000 shares)
// The CSV files of baostock, tushare and akshare are read as those
// libraries write them (tools/import/library_tables.h).
// Dates YYYY-MM-DD, times HH:MM:SS, prices and amounts in yuan, volumes in
// shares, names in UTF-8. Daily and five-minute records missing for a day
// with ticks are made from the ticks. See tools/import/import_tables.h and
// market_import.h for every rule.
//
// A malformed row stops the import with "<file>:<line>: <reason>" and
// nothing in DIR changes. Files are stamped with the current time unless
// --stamp gives another (a Windows file time). --dry-run reads, checks and
// reports everything and writes nothing.
// Exit status: 0 done, 1 failure, 2 wrong usage.
#include <stdlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/terminal.h"
#include "support/packed_file.h"
#include "tools/import/market_import.h"

namespace {

// "[#####     ] 3/10 files, 120000 rows, 35.2 MB/s, 0:12 left" on one
// terminal line, rewritten after each file.
void show_progress(const import_progress& p, std::uint64_t started_ms) {
  const double seconds = static_cast<double>(platform::tick_count_ms() - started_ms) / 1000.0;
  const double rate = seconds > 0 ? static_cast<double>(p.bytes_done) / seconds : 0;
  const double share = p.bytes_total ? static_cast<double>(p.bytes_done) / static_cast<double>(p.bytes_total) : 1;
  const int left = rate > 0 ? static_cast<int>(static_cast<double>(p.bytes_total - p.bytes_done) / rate) : 0;
  char bar[21];
  for (int i = 0; i < 20; ++i) bar[i] = i < static_cast<int>(share * 20) ? '#' : ' ';
  bar[20] = '\0';
  std::fprintf(stderr, "\r[%s] %d/%d files, %lld rows, %.1f MB/s, %d:%02d left ", bar, p.files_done, p.files_total,
               static_cast<long long>(p.rows), rate / 1e6, left / 60, left % 60);
  if (p.files_done == p.files_total) std::fprintf(stderr, "\n");
  std::fflush(stderr);
}

int usage() {
  std::fprintf(stderr, "usage: tarsel_import --out DIR [--stamp now|FILETIME] [--dry-run] FILE.csv...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  import_request request;
  std::string out;
  std::string stamp = "now";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dry-run") {
      request.dry_run = true;
    } else if (a == "--out" || a == "--stamp") {
      if (i + 1 >= argc) return usage();
      (a == "--out" ? out : stamp) = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      return usage();
    } else {
      request.csv_paths.push_back(a);
    }
  }
  if (out.empty() || request.csv_paths.empty()) return usage();
  if (stamp == "now") {
    request.packed_time = windows_file_time_now();
  } else {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(stamp.c_str(), &end, 10);
    if (stamp.empty() || *end != '\0' || v == 0) return usage();
    request.packed_time = v;
  }
  std::error_code error_code;
  std::string root = std::filesystem::absolute(out, error_code).lexically_normal().string();
  if (root.empty() || error_code) {
    std::fprintf(stderr, "tarsel_import: cannot use %s\n", out.c_str());
    return 1;
  }
  if (root.back() != '/') root += '/';
  request.root = root;
  // The clients' path builder makes directories under the program
  // directory; here that is this process's private temporary directory.
  const std::string scratch = platform::temp_dir();
  if (scratch.empty()) {
    std::fprintf(stderr, "tarsel_import: no temporary directory\n");
    return 1;
  }
  setenv("TARSEL_PROGRAM_DIR", scratch.c_str(), 1);

  if (platform::stderr_is_terminal()) {
    const std::uint64_t started = platform::tick_count_ms();
    request.progress = [started](const import_progress& p) { show_progress(p, started); };
  }
  import_summary summary;
  std::string error;
  if (!import_market(request, &summary, &error)) {
    std::fprintf(stderr, "tarsel_import: %s\n", error.c_str());
    return 1;
  }
  for (const std::string& line : summary.refused) std::printf("left out: %s\n", line.c_str());
  for (const std::string& line : summary.odd_amounts) std::printf("amount: %s\n", line.c_str());
  std::printf("%s %s: %d codes, %d days of ticks, %d daily and %d five-minute days made from ticks, "
              "%d files\n",
              request.dry_run ? "would import into" : "imported into", root.c_str(), summary.codes,
              summary.tick_days, summary.derived_daily, summary.derived_five, summary.files);
  std::printf("  daily bars: %d days (%d made from minute bars)\n", summary.daily_days,
              summary.derived_daily_from_minutes);
  std::printf("  five-minute bars: %d days (%d made from one-minute bars)\n", summary.five_days,
              summary.derived_five_from_minutes);
  std::printf("  one-minute bars: %d days\n", summary.minute_days);
  std::printf("  synthesized days (trades made from minute bars): %d, from daily bars alone: %d\n",
              summary.synthesized_days - summary.synthesized_from_daily, summary.synthesized_from_daily);
  std::printf("  refused rows: %zu, skipped suspended rows: %d\n", summary.refused.size(), summary.suspended_rows);
  if (summary.adjusted_input)
    std::printf("  prices are pre- or post-adjusted and were imported as they are\n");
  return 0;
}
