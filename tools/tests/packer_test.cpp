// tarsel_pack run as a real process on real files.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/packed_file.h"
#include "tests/test_support/scratch_dir.h"
#include "tests/test_support/subprocess.h"

namespace {

using test_support::process_result;
using test_support::scratch_dir;

process_result tarsel_pack(const std::vector<std::string>& args) {
  test_support::process_options options;
  options.args = args;
  return test_support::run_process(test_support::build_program_dir() + "tarsel_pack", options);
}

std::string sample_content() {
  std::string s;
  for (int i = 0; i < 3000; ++i) s += std::to_string(i % 97) + ",10.2" + std::to_string(i % 10) + ";";
  return s;
}

TEST(tarsel_pack, pack_info_unpack_round_trip) {
  scratch_dir dir;
  const std::string content = sample_content();
  dir.write("plain.txt", content);
  std::uint64_t before = windows_file_time_now();

  process_result packed = tarsel_pack({"pack", dir / "plain.txt", dir / "plain.db"});
  ASSERT_TRUE(packed.started);
  ASSERT_EQ(packed.exit_code, 0) << packed.err;

  std::string file = dir.read("plain.db");
  packed_header h{};
  ASSERT_TRUE(parse_packed_header(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), &h));
  const std::uint64_t stamped = h.packed_time;
  const std::uint32_t size = h.content_size;
  EXPECT_EQ(size, content.size());
  EXPECT_GE(stamped, before);
  EXPECT_LE(stamped, windows_file_time_now());

  process_result info = tarsel_pack({"info", dir / "plain.db"});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("magic         0x7887"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("packed_time   " + std::to_string(stamped) + " (20"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("content_size  " + std::to_string(content.size()) + "\n"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("properties    5d 00 00 00 01 (lc 3, lp 0, pb 2, dictionary 16777216)"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("stream_bytes  " + std::to_string(file.size() - 19) + "\n"), std::string::npos)
      << info.out;

  process_result unpacked = tarsel_pack({"unpack", dir / "plain.db", dir / "back.txt"});
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.err;
  EXPECT_EQ(dir.read("back.txt"), content);
}

TEST(tarsel_pack, failures_and_usage) {
  scratch_dir dir;
  dir.write("foreign.db", "not a packed file at all");
  dir.write("out.txt", "kept");
  dir.write("empty.txt", "");

  const struct {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{}, 2},
      {{"squash", "a", "b"}, 2},
      {{"pack", "only-one"}, 2},
      {{"info"}, 2},
      {{"pack", dir / "missing.txt", dir / "x.db"}, 1},
      {{"unpack", dir / "foreign.db", dir / "out.txt"}, 1},
      {{"unpack", dir / "missing.db", dir / "out.txt"}, 1},
      {{"info", dir / "foreign.db"}, 1},
      {{"info", dir / "missing.db"}, 1},
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    process_result r = tarsel_pack(c.args);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_FALSE(r.err.empty());
  }
  EXPECT_EQ(dir.read("out.txt"), "kept");
  EXPECT_FALSE(scratch_dir::exists_at(dir / "x.db"));

  // An empty file packs into the unusable marker; info says so, unpack fails.
  ASSERT_EQ(tarsel_pack({"pack", dir / "empty.txt", dir / "empty.db"}).exit_code, 0);
  process_result info = tarsel_pack({"info", dir / "empty.db"});
  EXPECT_EQ(info.exit_code, 0);
  EXPECT_NE(info.out.find("content_size  0 (unusable)"), std::string::npos) << info.out;
  EXPECT_EQ(tarsel_pack({"unpack", dir / "empty.db", dir / "out.txt"}).exit_code, 1);
  EXPECT_EQ(dir.read("out.txt"), "kept");
}

}  // namespace
