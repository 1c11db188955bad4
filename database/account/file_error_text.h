// The cause of a failed file step in words for the person (GBK), from the
// system's error number: "磁盘已满" for a full disk, and so on.
#pragma once

#include <string>

std::string file_error_text(int error);
