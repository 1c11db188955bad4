#include "center/tests/host_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "module_api/module_api.h"

host_fixture::host_fixture() {
  for (unsigned i = 1; i < MODULE_COUNT; ++i)
    std::filesystem::create_symlink(std::string(HOST_MODULE_DIR) + "recording_" + std::to_string(i) + ".so",
                                    scratch_ / module_file_names[i]);
}

std::vector<std::string> host_fixture::log() const {
  std::istringstream text(scratch_.read("log"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

void host_fixture::replace_module(unsigned index, const std::string& test_module, const std::string& content) const {
  remove_module(index);
  if (test_module.empty())
    scratch_.write(module_file_names[index], content);
  else
    std::filesystem::create_symlink(std::string(HOST_MODULE_DIR) + test_module, scratch_ / module_file_names[index]);
}

void host_fixture::remove_module(unsigned index) const { unlink((scratch_ / module_file_names[index]).c_str()); }

std::string thread_tag_of(const std::string& msg_line) { return msg_line.substr(msg_line.rfind(' ') + 1); }
