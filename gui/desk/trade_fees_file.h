// The transfer fees of the account's trades, read from "fees_<user>.db" in
// the data directory: one 4-byte record of cents per trade of the history,
// at the trade's place (database/fee_record.h). The database writes the
// file with the history in one change; the desk only reads it, like the
// fund dates beside the curve.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The fees by place in the history; empty when the file is missing (an
// account that never paid one), cannot be read, or `user` is no valid name.
std::vector<std::int32_t> read_trade_fees(const std::string& user);
