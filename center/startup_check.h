// The host refuses to run unless its command line carries " -go".
#pragma once

#include <string>

// True when the command line holds " -go" anywhere (case-sensitive).
bool has_go_option(const std::string& command_line);

// The box shown when it does not (GBK texts).
extern const char* const startup_error_caption;
extern const char* const startup_error_text;
