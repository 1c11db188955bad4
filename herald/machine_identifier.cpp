#include "herald/machine_identifier.h"

#include "platform/hardware_address.h"

std::string machine_identifier() { return platform::hardware_address(); }
