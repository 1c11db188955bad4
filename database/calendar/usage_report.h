// The usage report of the run mode and replay day (herald slot 5), with the
// signed-in user's name from the sign-in module.
#pragma once

#include <string>

#include "database/day_date.h"

// The signed-in user's name (signin slot 7, offset 100 of the 204-byte
// record); empty when nobody is signed in or the module is missing.
std::string signed_in_user_name();

// Queues "user, run mode, YYYYMMDD of `day`" with the herald.
void report_user_action(const day_date& day);
