// The program folder is self-contained: every ELF file in it finds its
// libraries beside itself ($ORIGIN) and nowhere else, so a copy of the
// folder moved elsewhere runs on its own files and never on those of the
// build tree it came from (which stays untouched: other tests use it).
#include <elf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gui/tests/product_world.h"
#include "tests/test_support/utf8.h"

namespace {

using test_support::utf8;
namespace fs = std::filesystem;

struct elf_paths {
  bool is_elf = false;
  std::vector<std::string> runpath, rpath;  // the DT_RUNPATH and DT_RPATH texts
};

// The library search paths written in a 64-bit little-endian ELF file.
elf_paths search_paths_of(const std::string& path) {
  elf_paths found;
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < sizeof(Elf64_Ehdr) || bytes.compare(0, SELFMAG, ELFMAG) != 0) return found;
  found.is_elf = true;
  Elf64_Ehdr header;
  bytes.copy(reinterpret_cast<char*>(&header), sizeof header);
  auto section = [&](std::size_t i) {
    Elf64_Shdr s{};
    const std::size_t at = header.e_shoff + i * header.e_shentsize;
    if (at + sizeof s <= bytes.size()) bytes.copy(reinterpret_cast<char*>(&s), sizeof s, at);
    return s;
  };
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr dynamic = section(i);
    if (dynamic.sh_type != SHT_DYNAMIC) continue;
    const Elf64_Shdr strings = section(dynamic.sh_link);
    for (std::size_t at = dynamic.sh_offset; at + sizeof(Elf64_Dyn) <= dynamic.sh_offset + dynamic.sh_size;
         at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      bytes.copy(reinterpret_cast<char*>(&entry), sizeof entry, at);
      if (entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH) continue;
      const std::string text(bytes.c_str() + strings.sh_offset + entry.d_un.d_val);
      (entry.d_tag == DT_RUNPATH ? found.runpath : found.rpath).push_back(text);
    }
  }
  return found;
}

TEST(program_folder, every_elf_file_has_runpath_origin_only) {
  const std::string program = test_support::build_program_dir();
  ASSERT_FALSE(program.empty());
  int elf_files = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(program)) {
    if (!e.is_regular_file()) continue;
    const elf_paths paths = search_paths_of(e.path().string());
    if (!paths.is_elf) continue;
    ++elf_files;
    SCOPED_TRACE(e.path().string());
    EXPECT_EQ(paths.runpath, std::vector<std::string>{"$ORIGIN"});
    EXPECT_TRUE(paths.rpath.empty());
  }
  EXPECT_GE(elf_files, 8);  // center, launch, the platform library and the six modules at least
}

class moved_program_folder : public ::testing::Test {
 protected:
  // A real copy of the whole build program folder (no links into it) in
  // place of the world's program directory.
  void SetUp() override {
    fs::remove_all(world.program());
    fs::copy(test_support::build_program_dir(), world.program(), fs::copy_options::recursive);
  }
  product_world world;
};

TEST_F(moved_program_folder, center_runs_from_the_copy) {
  ASSERT_TRUE(world.start_server());
  const test_support::process_result r = world.run("login trader e2e-pass\npool\nquit\n", 60000);
  EXPECT_FALSE(r.timed_out) << r.out;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(lines_with(r.out, utf8(u8"登录成功: trader")).size(), 1u) << r.out;
  EXPECT_EQ(lines_with(r.out, utf8(u8"股票池 5 只:")).size(), 1u) << r.out;
}

TEST_F(moved_program_folder, a_copy_without_its_platform_library_never_borrows_the_build_trees) {
  ASSERT_TRUE(fs::remove(world.program() + "libtarsel_platform.so"));
  ASSERT_TRUE(world.start_server());
  const test_support::process_result r = world.run("quit\n", 20000);
  EXPECT_NE(r.exit_code, 0) << r.out;
  EXPECT_NE(r.err.find("libtarsel_platform.so"), std::string::npos) << r.err;
}

}  // namespace
