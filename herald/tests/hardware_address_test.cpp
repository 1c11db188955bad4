// The machine identifier: the rule for one address, and the real machine.
#include <gtest/gtest.h>

#include <net/if.h>

#include <fstream>
#include <string>
#include <vector>

#include "herald/machine_identifier.h"
#include "platform/hardware_address.h"

namespace {

TEST(hardware_address, only_six_byte_addresses_with_a_set_byte_count) {
  struct address_case {
    std::vector<unsigned char> bytes;
    std::string text;
  };
  for (const address_case& c : std::vector<address_case>{
           {{0x00, 0x16, 0x3e, 0x0a, 0xbc, 0xff}, "00163e0abcff"},
           {{0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45}, "abcdef012345"},
           {{0, 0, 0, 0, 0, 1}, "000000000001"},
           {{0, 0, 0, 0, 0, 0}, ""},                    // loopback's all-zero address
           {{0x00, 0x16, 0x3e, 0x0a, 0xbc}, ""},        // 5 bytes
           {{0x00, 0x16, 0x3e, 0x0a, 0xbc, 0xff, 1}, ""},  // 7 bytes
           {{}, ""},
       }) {
    EXPECT_EQ(platform::format_hardware_address(c.bytes.empty() ? nullptr : c.bytes.data(), c.bytes.size()),
              c.text);
  }
}

// The same rule read from sysfs instead of the socket interface.
std::string expected_from_sysfs() {
  std::string result;
  struct if_nameindex* names = if_nameindex();
  if (!names) return result;
  for (struct if_nameindex* n = names; n->if_index != 0 && n->if_name && result.empty(); ++n) {
    std::string dir = std::string("/sys/class/net/") + n->if_name + "/";
    std::ifstream length_file(dir + "addr_len");
    std::ifstream address_file(dir + "address");
    int length = 0;
    std::string address;
    if (!(length_file >> length) || !(address_file >> address) || length != 6) continue;
    std::string digits;
    for (char ch : address)
      if (ch != ':') digits.push_back(ch);
    if (digits != "000000000000") result = digits;
  }
  if_freenameindex(names);
  return result;
}

TEST(hardware_address, this_machine_gives_the_first_usable_interface_in_index_order) {
  std::ifstream probe("/sys/class/net/lo/addr_len");
  if (!probe) GTEST_SKIP() << "no sysfs to compare with";
  std::string address = platform::hardware_address();
  EXPECT_EQ(address, expected_from_sysfs());
  EXPECT_TRUE(address.empty() || address.size() == 12u);
  for (char ch : address) EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f')) << address;
  EXPECT_EQ(machine_identifier(), address);
}

}  // namespace
