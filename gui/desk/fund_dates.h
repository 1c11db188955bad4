// fund_dates: the replay dates of the fund curve, read from
// "qxdates_<user>.db" beside the account files (database/fund_date_record.h),
// which the database writes with each point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/fund_date_record.h"



// The file of `user` in the program folder's data directory; "" when the
// name cannot name a file.
std::string fund_dates_path(const std::string& user);
// Every whole record, in file order (a torn last record is left out).
std::vector<fund_date_record> read_fund_dates(const std::string& user);

