// The machine identifier sent with the install and uninstall reports.
#pragma once

#include <string>

// The hardware address of the first network adapter that has a 6-byte,
// not-all-zero one, as 12 lower-case hex digits; empty when there is none
// (the report then carries "mac=" with an empty value). The instance asks
// once, when it is created.
std::string machine_identifier();
