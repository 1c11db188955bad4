// A small program that exercises platform services in a fresh process, for
// the tests that depend on process start or exit:
//   platform_probe cmdline ...        prints the command line
//   platform_probe tempdir            prints temp_dir() and a temp file, then exits orderly
//   platform_probe tempdir-abort      the same, then ends at once
//   platform_probe trace <text>       debug_trace("%s", text)
//   platform_probe trace-gate <text>  traces text with a counted argument, prints
//                                     "on=<0|1> evaluated=<count>"
//   platform_probe message            shows a GBK message with the default presenter, prints the answer
//   platform_probe program_dir        prints program_dir()
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/command_line.h"
#include "platform/debug_trace.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/program_path.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string what = argv[1];
  if (what == "cmdline") {
    std::printf("%s\n", platform::command_line().c_str());
  } else if (what == "tempdir" || what == "tempdir-abort") {
    std::printf("%s\n%s\n", platform::temp_dir().c_str(), platform::make_temp_file().c_str());
    std::fflush(stdout);
    if (what == "tempdir-abort") platform::terminate_process(0);
    platform::exit_process(0);
  } else if (what == "trace" && argc > 2) {
    platform::debug_trace("%s", argv[2]);
  } else if (what == "trace-gate" && argc > 2) {
    int evaluated = 0;
    platform::debug_trace("%s %d", argv[2], ++evaluated);
    std::printf("on=%d evaluated=%d\n", platform::debug_trace_on() ? 1 : 0, evaluated);
  } else if (what == "message") {
    int answer = platform::show_message("提示", "下载失败!", platform::MB_YESNO | platform::MB_ICONQUESTION);
    std::printf("%d\n", answer);
  } else if (what == "program_dir") {
    std::printf("%s\n", platform::program_dir().c_str());
  } else {
    return 2;
  }
  return 0;
}
