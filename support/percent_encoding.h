// Texts a caller hands in (user name, password digest, machine address,
// session text, date text) are percent-encoded before they go into the query
// of a request address, so that a "&", "#", "?" or blank in them cannot add
// a parameter, cut the address short or change its path. The server decodes
// them back to the very same bytes.
#pragma once

#include <string>
#include <string_view>

// Every byte except the unreserved ones (A-Z a-z 0-9 - . _ ~) becomes "%XX"
// with upper-case hexadecimal digits; GBK bytes are encoded byte by byte.
std::string percent_encode(std::string_view value);
