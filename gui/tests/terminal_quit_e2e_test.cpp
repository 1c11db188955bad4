// The product at a terminal: "quit" is answered while a command waits for a
// download from a data server that sends a byte now and then. The product
// runs with a pseudo-terminal as its standard input, as a person runs it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/tests/product_world.h"
#include "tests/http_server.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

// "center -go" in the program directory with a terminal as standard input
// and a pipe as standard output.
class terminal_product {
 public:
  explicit terminal_product(product_world& world) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slave_name = ptsname(master_);
    const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return;
    termios mode{};
    tcgetattr(slave, &mode);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);  // what is typed is not sent back
    tcsetattr(slave, TCSANOW, &mode);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    out_ = out[0];

    pid_ = spawn_product(world, slave, out[1], out[1]);
    close(slave);
    close(out[1]);
  }
  ~terminal_product() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (out_ >= 0) close(out_);
  }

  bool ok() const { return pid_ > 0; }
  void type(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Reads output until it holds `part` (true) or `seconds` pass (false).
  bool wait_for(const std::string& part, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (output_.find(part) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) return output_.find(part) != std::string::npos;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Waits for the end of the process; its exit code, or -1.
  int wait_end() {
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return -1;
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  int out_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

TEST(terminal_quit_e2e, quit_is_answered_while_a_command_waits_for_a_download) {
  product_world world;
  auto data_server = std::make_unique<test_support::http_test_server>(world.market());
  test_support::http_test_server& data = *data_server;
  ASSERT_TRUE(data.ok());
  ASSERT_TRUE(world.start_server({data.base_url()}));
  terminal_product product(world);
  ASSERT_TRUE(product.ok());

  product.type("login trader e2e-pass");
  ASSERT_TRUE(product.wait_for(utf8(u8"登录成功: trader"), 60)) << product.output();
  product.type("replay 2010-01-06");
  ASSERT_TRUE(product.wait_for(utf8(u8"自由复盘 2010-01-06"), 60)) << product.output();

  // From now on the stock's files come a byte every second: with the
  // program's 10-second stall limit nothing ends the transfers for 20 s.
  data.set_trickle_interval_ms(1000);
  for (const char* path : {"/data/db/2010/sh/600000/day/2010-600000.day", "/data/date_limit.db"})
    data.inject(path, test_support::http_fault::trickle);
  data.clear_requests();
  product.type("quote 600000");
  const std::string daily = "/data/db/2010/sh/600000/day/2010-600000.day";
  for (int i = 0; i < 500 && data.request_count(daily) == 0; ++i) usleep(10000);
  ASSERT_GT(data.request_count(daily), 0u) << "the quote is waiting for its daily file";
  product.type("quit");
  EXPECT_TRUE(product.wait_for(utf8(u8"再见"), 10)) << product.output();
  const std::string answered = product.output();
  EXPECT_EQ(answered.find(utf8(u8"最新")), std::string::npos) << "the quote was still waiting";
  EXPECT_EQ(answered.find(utf8(u8"没有数据")), std::string::npos) << "the quote was still waiting";
  // The data server goes away: the waiting transfer ends, so does the program.
  data_server.reset();
  EXPECT_EQ(product.wait_end(), 0) << product.output();
}

}  // namespace
