// The machine's hardware (MAC) address, the identity sent with sign-in and
// usage reports.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The address of the first network interface, in if_nameindex order, whose
// hardware address is 6 bytes long and not all zero, as 12 lower-case
// hexadecimal digits (two per byte, in address order). Empty when there is
// no such interface (loopback's address is all zero, so it never counts).
// Asks the system anew on every call; thread-safe.
std::string hardware_address() noexcept;

// The rule above for one address: 12 lower-case hex digits when `length` is
// 6 and a byte is non-zero, otherwise empty. `bytes` may be null when
// `length` is 0.
std::string format_hardware_address(const unsigned char* bytes, std::size_t length);

}  // namespace platform
