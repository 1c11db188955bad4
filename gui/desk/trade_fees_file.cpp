#include "gui/desk/trade_fees_file.h"

#include <cstring>

#include "database/fee_record.h"
#include "platform/program_path.h"
#include "platform/regular_file.h"
#include "support/user_name.h"

std::vector<std::int32_t> read_trade_fees(const std::string& user) {
  std::vector<std::int32_t> fees;
  if (!is_valid_user_name(user)) return fees;
  const std::string path = platform::program_dir() + "data/fees_" + user + ".db";
  std::string bytes;
  if (platform::read_regular_file(path, 64 << 20, &bytes) != platform::regular_read::done) return fees;
  fees.resize(bytes.size() / sizeof(fee_record));
  for (std::size_t i = 0; i < fees.size(); ++i) {
    fee_record r;
    std::memcpy(&r, bytes.data() + i * sizeof r, sizeof r);
    fees[i] = r.transfer_fee;
  }
  return fees;
}
