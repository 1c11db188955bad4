/*
 * Finds one hardware address for the machine and returns it as twelve lowercase hex digits, or an
 * empty string. hardware_address walks the interfaces in if_nameindex order, and address_of looks
 * each name up in the getifaddrs list, where only link-layer entries carry the bytes. The first
 * address that format_hardware_address accepts wins; a failure of either system call, like an
 * exception, ends as the empty string.
 */
#include "platform/hardware_address.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace platform {

// Only six bytes that are not all zero count, so a loopback interface yields nothing. Each byte
// gives its high digit first: 0x3c becomes "3c".
std::string format_hardware_address(const unsigned char* bytes, std::size_t length) {
  if (length != 6 || !bytes) return std::string();
  bool any_set = false;
  for (std::size_t i = 0; i < length; ++i) any_set = any_set || bytes[i] != 0;
  if (!any_set) return std::string();
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(12);
  for (std::size_t i = 0; i < length; ++i) {
    text.push_back(digits[bytes[i] >> 4]);
    text.push_back(digits[bytes[i] & 0x0f]);
  }
  return text;
}

namespace {

// The link-layer address getifaddrs reports for interface `name`, formatted
// by the rule; empty when it has none that counts.
std::string address_of(const ifaddrs* list, const char* name) {
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    if (!entry->ifa_name || std::strcmp(entry->ifa_name, name) != 0) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    std::size_t length = link->sll_halen;
    // Longer hardware addresses are cut to the array's eight bytes, which the formatter then
    // refuses.
    if (length > sizeof link->sll_addr) length = sizeof link->sll_addr;
    std::string text = format_hardware_address(link->sll_addr, length);
    if (!text.empty()) return text;
  }
  return std::string();
}

}  // namespace

std::string hardware_address() noexcept {
  try {
    // getifaddrs gives the addresses, if_nameindex the system's order.
    ifaddrs* raw_list = nullptr;
    if (getifaddrs(&raw_list) != 0) return std::string();
    std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> list(raw_list, freeifaddrs);
    std::unique_ptr<struct if_nameindex, void (*)(struct if_nameindex*)> names(if_nameindex(), if_freenameindex);
    if (!names) return std::string();
    for (const struct if_nameindex* n = names.get(); n->if_index != 0 && n->if_name; ++n) {
      std::string text = address_of(list.get(), n->if_name);
      if (!text.empty()) return text;
    }
    return std::string();
  } catch (...) {
    return std::string();
  }
}

}  // namespace platform
