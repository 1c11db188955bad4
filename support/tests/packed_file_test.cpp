// The packed container and the LzmaLib-shaped calls under it, against real
// files and against streams made by the xz tool.
#include "support/packed_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <chrono>

#include "platform/files.h"
#include "support/lzma_lib.h"

extern char** environ;

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr int sz_ok = 0;
constexpr int sz_error_data = 1;
constexpr int sz_error_unsupported = 4;
constexpr int sz_error_param = 5;
constexpr int sz_error_input_eof = 6;
constexpr int sz_error_output_eof = 7;

std::string scratch(const std::string& name) {
  static int n = 0;
  return platform::temp_dir() + "packed_" + std::to_string(::getpid()) + "_" + std::to_string(n++) + "_" + name;
}

void write_bytes(const std::string& path, const bytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!data.empty()) {
    ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
  }
  ASSERT_EQ(std::fclose(f), 0);
}

bytes read_bytes(const std::string& path) {
  std::string s;
  if (!platform::read_whole_file(path, &s)) return {};
  return bytes(s.begin(), s.end());
}

// Runs a program (searched on PATH) and returns its exit code, -1 when it
// could not be started or did not exit normally.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bytes text_content() {
  std::string s;
  for (int i = 0; i < 2000; ++i) s += "600000,浦发银行," + std::to_string(i * 37 % 1000) + "\n";
  return bytes(s.begin(), s.end());
}

bytes random_content(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  bytes b(n);
  for (auto& c : b) c = static_cast<std::uint8_t>(gen());
  return b;
}

// Fixed-width records with slowly walking prices, as market files are.
bytes record_content(std::size_t records) {
  std::mt19937 gen(7);
  bytes b;
  std::uint32_t price = 1234;
  for (std::size_t i = 0; i < records; ++i) {
    price += static_cast<std::uint32_t>(gen() % 3) - 1;
    for (int f = 0; f < 8; ++f) {
      std::uint32_t v = price + static_cast<std::uint32_t>(f) + (f > 4 ? gen() % 500 : 0);
      for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
  }
  return b;
}

bytes pack(const bytes& content, std::uint64_t time = 0x01d9a0b0c0d0e0f0ull) {
  bytes out;
  EXPECT_TRUE(pack_content(content.data(), content.size(), time, &out));
  return out;
}

// A container holding `stream` under a header that states `content_size`.
bytes container(std::uint32_t content_size, const std::uint8_t props[5], const bytes& stream) {
  packed_header h{};
  h.magic = packed_magic;
  h.packed_time = 0x01d9000000000000ull;
  h.content_size = content_size;
  std::memcpy(h.properties, props, 5);
  bytes out(packed_header_size);
  write_packed_header(h, out.data());
  out.insert(out.end(), stream.begin(), stream.end());
  return out;
}

bool unpacks_to(const bytes& file, const bytes& expected) {
  bytes out{1, 2, 3};
  bool ok = unpack_content(file.data(), file.size(), &out);
  return ok && out == expected;
}

bool fails_empty(const bytes& file) {
  bytes out{9, 9, 9};
  bool ok = unpack_content(file.data(), file.size(), &out);
  return !ok && out.empty();
}

// ---------------------------------------------------------------- header

TEST(packed_header, layout_is_little_endian_on_the_byte) {
  packed_header h{};
  h.magic = packed_magic;
  h.packed_time = 0x0102030405060708ull;
  h.content_size = 0x11223344u;
  const std::uint8_t props[5] = {0x5d, 0, 0, 0, 1};
  std::memcpy(h.properties, props, 5);
  std::uint8_t raw[19];
  write_packed_header(h, raw);
  const std::uint8_t expected[19] = {0x87, 0x78, 8, 7, 6, 5, 4, 3, 2, 1, 0x44, 0x33, 0x22, 0x11, 0x5d, 0, 0, 0, 1};
  EXPECT_EQ(0, std::memcmp(raw, expected, 19));

  packed_header back{};
  ASSERT_TRUE(parse_packed_header(raw, sizeof raw, &back));
  EXPECT_EQ(+back.magic, packed_magic);
  EXPECT_EQ(+back.packed_time, +h.packed_time);
  EXPECT_EQ(+back.content_size, +h.content_size);
  EXPECT_EQ(0, std::memcmp(back.properties, props, 5));
}

TEST(packed_header, short_input_or_wrong_magic_is_refused_and_out_untouched) {
  std::uint8_t raw[19] = {0x87, 0x78};
  packed_header h{};
  h.content_size = 77;
  EXPECT_FALSE(parse_packed_header(raw, 18, &h));
  EXPECT_FALSE(parse_packed_header(raw, 0, &h));
  EXPECT_FALSE(parse_packed_header(nullptr, 19, &h));
  raw[0] = 0x78;
  raw[1] = 0x87;  // the magic's bytes swapped
  EXPECT_FALSE(parse_packed_header(raw, 19, &h));
  EXPECT_EQ(+h.content_size, 77u);
  raw[0] = 0x87;
  raw[1] = 0x78;
  EXPECT_TRUE(parse_packed_header(raw, 19, &h));
  EXPECT_EQ(+h.content_size, 0u);
}

// ------------------------------------------------------------- producer

TEST(pack_content, writes_header_with_lzmalib_default_properties) {
  bytes content = text_content();
  bytes file = pack(content, 0x01d9f00dbeefcafeull);
  packed_header h{};
  ASSERT_TRUE(parse_packed_header(file.data(), file.size(), &h));
  EXPECT_EQ(+h.packed_time, 0x01d9f00dbeefcafeull);
  EXPECT_EQ(+h.content_size, content.size());
  // lc 3, lp 0, pb 2 and a 16 MiB dictionary: LzmaLib's level 5 defaults.
  const std::uint8_t defaults[5] = {0x5d, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(0, std::memcmp(h.properties, defaults, 5));
  EXPECT_LT(file.size(), content.size() / 4);
}

TEST(pack_content, stream_has_no_end_marker) {
  bytes content = record_content(500);
  bytes file = pack(content);
  packed_header h{};
  ASSERT_TRUE(parse_packed_header(file.data(), file.size(), &h));
  // Exactly sized output: fine. With room to spare the decoder looks for
  // the marker that is not there and runs out of input.
  bytes out(content.size() + 64);
  std::size_t dest_len = content.size();
  std::size_t src_len = file.size() - 19;
  EXPECT_EQ(sz_ok, LzmaUncompress(out.data(), &dest_len, file.data() + 19, &src_len, h.properties, 5));
  EXPECT_EQ(dest_len, content.size());
  EXPECT_EQ(src_len, file.size() - 19);
  dest_len = out.size();
  src_len = file.size() - 19;
  EXPECT_NE(sz_ok, LzmaUncompress(out.data(), &dest_len, file.data() + 19, &src_len, h.properties, 5));
}

TEST(pack_content, empty_content_gives_the_unusable_marker) {
  bytes file = pack({});
  packed_header h{};
  ASSERT_TRUE(parse_packed_header(file.data(), file.size(), &h));
  EXPECT_EQ(+h.content_size, 0u);
  EXPECT_TRUE(fails_empty(file));
}

TEST(pack_content, refuses_content_beyond_the_limit) {
  bytes out{1};
  std::uint8_t byte = 0;
  // The size is checked before the data is touched.
  EXPECT_FALSE(pack_content(&byte, std::size_t{max_packed_content_size} + 1, 0, &out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(pack_content(nullptr, 10, 0, &out));
}

// ----------------------------------------------------------- round trip

TEST(packed_round_trip, contents_of_every_shape_come_back_byte_for_byte) {
  const struct {
    const char* name;
    bytes content;
  } cases[] = {
      {"one byte", {0x42}},
      {"text", text_content()},
      {"records", record_content(3000)},
      {"incompressible", random_content(100000, 1)},
      {"one value repeated", bytes(300000, 0xab)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bytes file = pack(c.content);
    EXPECT_TRUE(unpacks_to(file, c.content));
    // The producer's reservation (content + a third + 128) always holds.
    EXPECT_LE(file.size(), 19 + c.content.size() + c.content.size() / 3 + 128);
  }
}

TEST(packed_round_trip, through_real_files) {
  bytes content = record_content(2000);
  std::string plain = scratch("plain.bin");
  std::string packed = scratch("packed.db");
  std::string back = scratch("back.bin");
  write_bytes(plain, content);
  ASSERT_TRUE(pack_file(plain, packed, 0x01d9123456789abcull));
  packed_header h{};
  bytes file = read_bytes(packed);
  ASSERT_TRUE(parse_packed_header(file.data(), file.size(), &h));
  EXPECT_EQ(+h.packed_time, 0x01d9123456789abcull);

  bytes out;
  ASSERT_TRUE(read_packed_file(packed, &out));
  EXPECT_EQ(out, content);
  ASSERT_TRUE(unpack_file(packed, back));
  EXPECT_EQ(read_bytes(back), content);

  // unpack_file replaces an existing, longer file entirely.
  write_bytes(back, bytes(content.size() * 2, 0x11));
  ASSERT_TRUE(unpack_file(packed, back));
  EXPECT_EQ(read_bytes(back), content);
}

TEST(packed_round_trip, reading_reuses_a_non_empty_out_list) {
  bytes content = text_content();
  bytes file = pack(content);
  bytes out(5000000, 0x77);
  ASSERT_TRUE(unpack_content(file.data(), file.size(), &out));
  EXPECT_EQ(out, content);
}

// ------------------------------------------------------ untrusted input

TEST(unpack_content, damaged_streams_fail_with_nothing_handed_on) {
  bytes content = record_content(3000);
  bytes good = pack(content);
  ASSERT_TRUE(unpacks_to(good, content));
  std::size_t stream = good.size() - 19;
  // Damage at the start, in the middle and in the range coder's last bytes.
  const std::size_t offsets[] = {19, 20, 25, 19 + stream / 3, 19 + stream / 2, good.size() - 6, good.size() - 3,
                                 good.size() - 1};
  for (std::size_t at : offsets) {
    for (std::uint8_t mask : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xff}}) {
      SCOPED_TRACE("offset " + std::to_string(at) + " mask " + std::to_string(mask));
      bytes bad = good;
      bad[at] ^= mask;
      EXPECT_TRUE(fails_empty(bad));
    }
  }
}

TEST(unpack_content, short_and_empty_streams_fail) {
  bytes content = text_content();
  bytes good = pack(content);
  for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{5}, std::size_t{40},
                           (good.size() - 19) / 2, good.size() - 19 - 1}) {
    SCOPED_TRACE("stream bytes kept " + std::to_string(keep));
    bytes cut(good.begin(), good.begin() + 19 + static_cast<std::ptrdiff_t>(keep));
    EXPECT_TRUE(fails_empty(cut));
  }
  EXPECT_TRUE(fails_empty(bytes(good.begin(), good.begin() + 18)));
  EXPECT_TRUE(fails_empty({}));
}

TEST(unpack_content, header_lying_about_the_content_size_fails) {
  bytes content = record_content(1000);
  bytes good = pack(content);
  packed_header h{};
  ASSERT_TRUE(parse_packed_header(good.data(), good.size(), &h));
  bytes stream(good.begin() + 19, good.end());
  const std::uint32_t n = static_cast<std::uint32_t>(content.size());
  for (std::uint32_t stated : {n - 1, n / 2, 1u, n + 1, n * 2, max_packed_content_size}) {
    SCOPED_TRACE("stated " + std::to_string(stated));
    EXPECT_TRUE(fails_empty(container(stated, h.properties, stream)));
  }
  EXPECT_TRUE(unpacks_to(container(n, h.properties, stream), content));
}

TEST(unpack_content, size_beyond_the_limit_is_refused_before_allocating) {
  bytes good = pack(text_content());
  packed_header h{};
  ASSERT_TRUE(parse_packed_header(good.data(), good.size(), &h));
  bytes stream(good.begin() + 19, good.end());
  for (std::uint32_t stated : {max_packed_content_size + 1, 0xffffffffu}) {
    bytes out;
    bytes file = container(stated, h.properties, stream);
    EXPECT_FALSE(unpack_content(file.data(), file.size(), &out));
    EXPECT_EQ(out.capacity(), 0u);
  }
}

TEST(unpack_content, wrong_magic_content_size_zero_and_bad_properties_fail) {
  bytes content = text_content();
  bytes good = pack(content);
  bytes wrong_magic = good;
  wrong_magic[1] = 0x79;
  EXPECT_TRUE(fails_empty(wrong_magic));

  bytes size_zero = good;
  std::memset(size_zero.data() + 10, 0, 4);
  EXPECT_TRUE(fails_empty(size_zero));

  bytes bad_props = good;
  bad_props[14] = 225;  // lc/lp/pb beyond 9 * 5 * 5
  EXPECT_TRUE(fails_empty(bad_props));
}

TEST(unpack_content, bytes_after_a_complete_stream_are_ignored) {
  bytes content = text_content();
  bytes file = pack(content);
  file.insert(file.end(), {0xde, 0xad, 0xbe, 0xef});
  EXPECT_TRUE(unpacks_to(file, content));
}

TEST(read_packed_file, missing_directory_foreign_and_unusable_files_read_as_failure) {
  bytes out{1};
  EXPECT_FALSE(read_packed_file(scratch("does_not_exist.db"), &out));
  EXPECT_TRUE(out.empty());
  std::string dir = scratch("dir");
  ASSERT_TRUE(platform::create_directory(dir));
  EXPECT_FALSE(read_packed_file(dir, &out));

  std::string foreign = scratch("foreign.db");
  write_bytes(foreign, text_content());
  EXPECT_FALSE(read_packed_file(foreign, &out));

  std::string unusable = scratch("unusable.db");
  write_bytes(unusable, pack({}));
  out = {1};
  EXPECT_FALSE(read_packed_file(unusable, &out));
  EXPECT_TRUE(out.empty());

  std::string cut = scratch("cut.db");
  bytes file = pack(record_content(500));
  file.resize(file.size() - 10);
  write_bytes(cut, file);
  EXPECT_FALSE(read_packed_file(cut, &out));
  EXPECT_TRUE(out.empty());
}

// The reader takes a regular file in one read sized by fstat and decodes
// small contents straight into the list: every kind of file must still read
// back whole or fail with the list emptied, whatever the list held before.
TEST(read_packed_file, real_files_read_whole_or_fail_with_the_list_emptied) {
  const bytes small = record_content(1000);
  const bytes large = record_content(40000);  // above the size decoded in place
  ASSERT_GT(large.size(), 1u << 20);
  const bytes good = pack(small);
  packed_header h{};
  ASSERT_TRUE(parse_packed_header(good.data(), good.size(), &h));
  const bytes stream(good.begin() + 19, good.end());
  const std::uint32_t n = static_cast<std::uint32_t>(small.size());
  bytes trailing = good;
  trailing.insert(trailing.end(), 70000, 0x5a);
  bytes damaged = good;
  damaged[19 + stream.size() / 2] ^= 0x80;
  const bytes one_byte{0x42};
  // Over 1 MB on disk: its header is read before the rest.
  const bytes noise = random_content(1100000, 3);
  const bytes noise_file = pack(noise);
  ASSERT_GT(noise_file.size(), 1u << 20);
  bytes noise_beyond = noise_file;
  const std::uint32_t beyond = max_packed_content_size + 1;
  for (int i = 0; i < 4; ++i) noise_beyond[10 + i] = static_cast<std::uint8_t>(beyond >> (8 * i));
  bytes noise_foreign = noise_file;
  noise_foreign[0] ^= 0xff;
  bytes noise_cut = noise_file;
  noise_cut.resize(noise_cut.size() - 1000);
  const struct {
    const char* name;
    bytes file;
    const bytes* content;  // null: must fail
  } cases[] = {
      {"small", good, &small},
      {"large", pack(large), &large},
      {"one byte", pack(one_byte), &one_byte},
      {"bytes after the stream", trailing, &small},
      {"damaged", damaged, nullptr},
      {"cut", bytes(good.begin(), good.end() - 7), nullptr},
      {"header only", bytes(good.begin(), good.begin() + 19), nullptr},
      {"shorter than a header", bytes(good.begin(), good.begin() + 11), nullptr},
      {"empty file", {}, nullptr},
      {"states one byte more", container(n + 1, h.properties, stream), nullptr},
      {"states one byte less", container(n - 1, h.properties, stream), nullptr},
      {"states the limit", container(max_packed_content_size, h.properties, stream), nullptr},
      {"states beyond the limit", container(max_packed_content_size + 1, h.properties, stream), nullptr},
      {"large on disk", noise_file, &noise},
      {"large on disk, beyond the limit", noise_beyond, nullptr},
      {"large on disk, foreign", noise_foreign, nullptr},
      {"large on disk, cut", noise_cut, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bytes* expected = c.content;
    std::string path = scratch("case.db");
    write_bytes(path, c.file);
    for (std::size_t held : {std::size_t{0}, std::size_t{3}, std::size_t{2000000}}) {
      bytes out(held, 0x77);
      bool ok = read_packed_file(path, &out);
      EXPECT_EQ(ok, expected != nullptr) << "list held " << held;
      if (expected != nullptr)
        EXPECT_TRUE(out == *expected) << "list held " << held;
      else
        EXPECT_TRUE(out.empty()) << "list held " << held;
    }
  }
}

// A file that is not regular has no size to go by: a pipe fed in pieces
// is read until its writer closes it.
TEST(read_packed_file, a_pipe_is_read_to_its_end) {
  const bytes content = record_content(20000);
  const bytes file = pack(content);
  ASSERT_GT(file.size(), 3 * 16384u);
  for (bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole container" : "cut container");
    std::string fifo = scratch("pipe.db");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::size_t sent = whole ? file.size() : file.size() - 100;
    std::thread writer([&] {
      int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) return;
      for (std::size_t at = 0; at < sent;) {
        std::size_t piece = std::min<std::size_t>(5000, sent - at);
        ssize_t w = ::write(fd, file.data() + at, piece);
        if (w <= 0) break;
        at += static_cast<std::size_t>(w);
      }
      ::close(fd);
    });
    bytes out{1, 2};
    bool ok = read_packed_file(fifo, &out);
    writer.join();
    ::unlink(fifo.c_str());
    EXPECT_EQ(ok, whole);
    if (whole)
      EXPECT_TRUE(out == content);
    else
      EXPECT_TRUE(out.empty());
  }
}

TEST(unpack_file, failure_leaves_the_plain_file_as_it_was) {
  std::string plain = scratch("keep.txt");
  const bytes old_content{'o', 'l', 'd'};
  write_bytes(plain, old_content);
  std::string bad = scratch("bad.db");
  bytes file = pack(text_content());
  file[file.size() / 2] ^= 0x55;
  write_bytes(bad, file);
  EXPECT_FALSE(unpack_file(bad, plain));
  EXPECT_FALSE(unpack_file(scratch("missing.db"), plain));
  EXPECT_EQ(read_bytes(plain), old_content);

  // Not creatable at all: a missing directory.
  std::string good = scratch("good.db");
  write_bytes(good, pack(text_content()));
  EXPECT_FALSE(unpack_file(good, scratch("no_such_dir") + "/x.txt"));
}

TEST(unpack_file, leaves_no_partial_files_behind) {
  std::string dir = scratch("clean");
  ASSERT_TRUE(platform::create_directory(dir));
  std::string good = scratch("good2.db");
  write_bytes(good, pack(text_content()));
  ASSERT_TRUE(unpack_file(good, dir + "/out.txt"));
  std::string bad = scratch("bad2.db");
  write_bytes(bad, bytes(40, 0x87));
  EXPECT_FALSE(unpack_file(bad, dir + "/out2.txt"));
  // Only the one finished file exists in the directory.
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    ::closedir(d);
  }
  EXPECT_EQ(names, std::vector<std::string>{"out.txt"});
}

// --------------------------------------------- streams made by the xz tool

// xz --format=lzma writes the 13-byte .lzma header (5 properties, 8-byte
// size, all ones when unknown) and a stream with an end marker; moved under
// the container's header, that stream must read back exactly.
TEST(packed_compatibility, xz_lzma_alone_streams_with_end_marker_read_back) {
  bytes content = record_content(4000);
  const char* presets[] = {"--lzma1=preset=6", "--lzma1=preset=0", "--lzma1=preset=9,lc=0,lp=2,pb=0",
                           "--lzma1=preset=1,lc=4,dict=64KiB"};
  for (const char* preset : presets) {
    SCOPED_TRACE(preset);
    std::string plain = scratch("xz_input.bin");
    write_bytes(plain, content);
    ASSERT_EQ(run({"xz", "--format=lzma", preset, "--keep", "--force", "--quiet", plain}), 0);
    bytes lzma = read_bytes(plain + ".lzma");
    ASSERT_GT(lzma.size(), 13u + 5u);
    bytes stream(lzma.begin() + 13, lzma.end());

    // The stream carries an end marker: with room to spare the decoder
    // stops at the marker and reports the content's size.
    bytes roomy(content.size() + 100);
    std::size_t dest_len = roomy.size();
    std::size_t src_len = stream.size();
    ASSERT_EQ(sz_ok, LzmaUncompress(roomy.data(), &dest_len, stream.data(), &src_len, lzma.data(), 5));
    EXPECT_EQ(dest_len, content.size());

    bytes file = container(static_cast<std::uint32_t>(content.size()), lzma.data(), stream);
    std::string packed = scratch("from_xz.db");
    write_bytes(packed, file);
    bytes out;
    ASSERT_TRUE(read_packed_file(packed, &out));
    EXPECT_EQ(out, content);

    // Stated one byte short, the marker is not where the size says.
    EXPECT_TRUE(fails_empty(container(static_cast<std::uint32_t>(content.size() - 1), lzma.data(), stream)));
  }
}

// And the other way round: the producer's stream under a .lzma header with
// its size known is accepted by xz and yields the same bytes.
TEST(packed_compatibility, producer_stream_is_read_by_xz) {
  bytes content = text_content();
  bytes file = pack(content);
  bytes lzma(file.begin() + 14, file.begin() + 19);
  for (int i = 0; i < 8; ++i) lzma.push_back(static_cast<std::uint8_t>(std::uint64_t{content.size()} >> (8 * i)));
  lzma.insert(lzma.end(), file.begin() + 19, file.end());
  std::string path = scratch("ours.lzma");
  write_bytes(path, lzma);
  ASSERT_EQ(run({"xz", "--format=lzma", "--decompress", "--keep", "--force", "--quiet", path}), 0);
  EXPECT_EQ(read_bytes(path.substr(0, path.size() - 5)), content);
}

// ----------------------------------------------------- the LzmaLib calls

TEST(lzma_lib, compress_defaults_and_parameter_errors) {
  bytes content = text_content();
  bytes a(content.size() + 1000), b(content.size() + 1000);
  std::uint8_t pa[5], pb[5];
  std::size_t la = a.size(), lb = b.size(), sa = 5, sb = 5;
  ASSERT_EQ(sz_ok, LzmaCompress(a.data(), &la, content.data(), content.size(), pa, &sa, -1, 0, -1, -1, -1, -1, -1));
  ASSERT_EQ(sz_ok, LzmaCompress(b.data(), &lb, content.data(), content.size(), pb, &sb, 5, 1u << 24, 3, 0, 2, 32, 1));
  EXPECT_EQ(sa, 5u);
  EXPECT_EQ(0, std::memcmp(pa, pb, 5));
  a.resize(la);
  b.resize(lb);
  EXPECT_EQ(a, b);

  std::size_t small_props = 4;
  std::size_t len = a.size();
  EXPECT_EQ(sz_error_param,
            LzmaCompress(a.data(), &len, content.data(), content.size(), pa, &small_props, -1, 0, -1, -1, -1, -1, -1));
  std::size_t tiny = 10;
  std::size_t props = 5;
  EXPECT_EQ(sz_error_output_eof,
            LzmaCompress(a.data(), &tiny, content.data(), content.size(), pa, &props, -1, 0, -1, -1, -1, -1, -1));
  props = 5;
  len = a.size();
  EXPECT_EQ(sz_error_param,
            LzmaCompress(a.data(), &len, content.data(), content.size(), pa, &props, -1, 0, 9, -1, -1, -1, -1));
}

TEST(lzma_lib, uncompress_result_codes) {
  bytes content = text_content();
  bytes file = pack(content);
  const std::uint8_t* props = file.data() + 14;
  bytes stream(file.begin() + 19, file.end());
  bytes out(content.size());
  const struct {
    const char* name;
    std::size_t src_len;
    std::size_t dest_len;
    std::size_t props_size;
    int expected;
  } cases[] = {
      {"complete", stream.size(), content.size(), 5, sz_ok},
      {"cut", stream.size() - 1, content.size(), 5, sz_error_input_eof},
      {"under five bytes", 4, content.size(), 5, sz_error_input_eof},
      {"more in the stream than room", stream.size(), content.size() - 1, 5, sz_error_data},
      {"props size 4", stream.size(), content.size(), 4, sz_error_unsupported},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t src_len = c.src_len;
    std::size_t dest_len = c.dest_len;
    EXPECT_EQ(c.expected, LzmaUncompress(out.data(), &dest_len, stream.data(), &src_len, props, c.props_size));
  }
  std::uint8_t bad_props[5] = {225, 0, 0, 0, 1};
  std::size_t src_len = stream.size();
  std::size_t dest_len = out.size();
  EXPECT_EQ(sz_error_unsupported, LzmaUncompress(out.data(), &dest_len, stream.data(), &src_len, bad_props, 5));
  bytes first_byte_set = stream;
  first_byte_set[0] = 1;  // the range coder's first byte is always 0
  src_len = stream.size();
  dest_len = out.size();
  EXPECT_EQ(sz_error_data, LzmaUncompress(out.data(), &dest_len, first_byte_set.data(), &src_len, props, 5));
}

TEST(windows_file_time, counts_100ns_units_since_1601) {
  // The bounds from the same clock: time() may read a coarser clock that
  // lags the precise one by a tick, across a second's edge.
  auto now_seconds = [] {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  };
  std::uint64_t before = now_seconds();
  std::uint64_t ft = windows_file_time_now();
  std::uint64_t after = now_seconds();
  // 11,644,473,600 seconds lie between 1601-01-01 and 1970-01-01.
  std::uint64_t seconds = ft / 10000000ull - 11644473600ull;
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
}

}  // namespace
