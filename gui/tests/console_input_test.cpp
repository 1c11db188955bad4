// Lines from a real pipe, and the message boxes answered from them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "gui/console/console_output.h"
#include "gui/console/console_presenter.h"
#include "gui/console/line_input.h"
#include "platform/message_box.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;

struct pipe_fds {
  int read_end = -1, write_end = -1;
  pipe_fds() {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    read_end = fds[0];
    write_end = fds[1];
  }
  ~pipe_fds() {
    close_write();
    ::close(read_end);
  }
  void write(const std::string& s) { EXPECT_EQ(::write(write_end, s.data(), s.size()), ssize_t(s.size())); }
  void close_write() {
    if (write_end >= 0) ::close(write_end);
    write_end = -1;
  }
};

// What the console showed, line by line.
struct captured {
  std::mutex lock;
  std::string text;
  console_output out{[this](const std::string& s) {
    std::lock_guard<std::mutex> guard(lock);
    text += s;
  }};
  std::string get() {
    std::lock_guard<std::mutex> guard(lock);
    return text;
  }
};

TEST(line_input, lines_end_with_lf_or_crlf_and_a_last_line_needs_no_end) {
  pipe_fds p;
  p.write("play\r\nquote 600000\n\nlast");
  p.close_write();
  line_input input(p.read_end);
  std::string line;
  std::vector<std::string> lines;
  while (input.next_line(&line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"play", "quote 600000", "", "last"}));
  EXPECT_TRUE(input.at_end());
}

TEST(line_input, stop_ends_a_wait_on_silent_input) {
  pipe_fds p;  // nobody writes, nobody closes
  line_input input(p.read_end);
  std::atomic<bool> returned{false};
  std::thread reader([&] {
    std::string line;
    EXPECT_FALSE(input.next_line(&line));
    returned = true;
  });
  input.stop();
  reader.join();
  EXPECT_TRUE(returned);
  EXPECT_FALSE(input.at_end());
}

TEST(console_output, converts_gbk_to_utf8_one_line_at_a_time) {
  captured c;
  c.out.line("挂单失败");
  c.out.lines({"a", "b"});
  EXPECT_EQ(c.get(), utf8(u8"挂单失败\na\nb\n"));
}

TEST(console_presenter, an_ok_box_is_a_line_and_answered_at_once) {
  captured c;
  console_presenter presenter(&c.out);
  presenter.install();
  EXPECT_EQ(platform::show_message("提示", "挂单失败", platform::MB_OK), platform::IDOK);
  presenter.uninstall();
  EXPECT_EQ(c.get(), utf8(u8"[提示] 挂单失败\n"));
  // Taken back: the default presenter answers (on standard error).
  EXPECT_EQ(platform::show_message("x", "y", platform::MB_YESNO), platform::IDNO);
}

TEST(console_presenter, a_question_on_the_input_thread_reads_the_next_line) {
  pipe_fds p;
  p.write("y\nno\n");
  p.close_write();
  captured c;
  line_input input(p.read_end);
  console_presenter presenter(&c.out);
  presenter.attach_input(&input);
  presenter.install();
  EXPECT_EQ(platform::show_message("提示", "继续?", platform::MB_YESNO), platform::IDYES);
  EXPECT_EQ(platform::show_message("提示", "继续?", platform::MB_OKCANCEL), platform::IDCANCEL);
  // The input has ended: no answer means no.
  EXPECT_EQ(platform::show_message("提示", "继续?", platform::MB_YESNO), platform::IDNO);
  presenter.uninstall();
}

TEST(console_presenter, a_question_of_another_thread_takes_the_line_the_input_thread_offers) {
  captured c;
  console_presenter presenter(&c.out);
  line_input unused(-1);
  presenter.attach_input(&unused);  // this thread reads the input
  presenter.install();
  std::atomic<int> answer{0};
  std::thread asker([&] { answer = platform::show_message("提示", "继续?", platform::MB_YESNO); });
  // Offer lines until the asker takes one (it may not be waiting yet).
  while (!presenter.offer("yes")) std::this_thread::yield();
  asker.join();
  EXPECT_EQ(answer.load(), platform::IDYES);
  EXPECT_FALSE(presenter.offer("quote 600000"));  // nobody asks now: a command
  // Closing answers a waiting question with no.
  std::thread second([&] { answer = platform::show_message("提示", "继续?", platform::MB_YESNO); });
  presenter.close();
  second.join();
  EXPECT_EQ(answer.load(), platform::IDNO);
  presenter.uninstall();
}

}  // namespace
