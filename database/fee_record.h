// fee_record: the transfer fee of one trade, the record of "fees_<user>.db"
// at the same place as its trade in the history (the 41-byte trade record
// has no field for it). Its trade's amount includes it.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct fee_record {
  std::int32_t transfer_fee;  // cents
};
#pragma pack(pop)

static_assert(sizeof(fee_record) == 4);
