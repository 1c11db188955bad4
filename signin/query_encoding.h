// Values put into the query of a request URL (user name, password digest,
// machine address, session text) are percent-encoded, so that a "&", a blank
// or a "#" in them cannot add a parameter or cut the request short; the
// server decodes them back to the very same bytes.
#pragma once

#include <string>
#include <string_view>

// Every byte except the unreserved ones (A-Z a-z 0-9 - . _ ~) becomes "%XX"
// (upper-case hexadecimal). GBK bytes are encoded byte by byte.
std::string encode_query_value(std::string_view value);
