// The three code sets that tell the market of a stock code, filled from the
// stock name lists. They only grow (nothing removes a code) and live as long
// as their instance.
//
// Every member takes the module-wide market lookup lock, so the database
// module may ask for markets from any thread while a list is being loaded.
#pragma once

#include <cstdint>
#include <set>

// The market numbers of get_market.
enum market_number : int {
  MARKET_NONE = 0,
  MARKET_SHENZHEN = 1,
  MARKET_SHANGHAI = 2,
  MARKET_INDEX = 3,
};

class market_sets {
 public:
  // Adds `code` to the set of `market` (Shanghai, Shenzhen or index); a code
  // already there stays once. MARKET_NONE adds nothing.
  void add(market_number market, std::int32_t code);

  // Shanghai when the code is in the Shanghai set, else Shenzhen when in the
  // Shenzhen set, else index when in the index set, else none.
  market_number market_of(std::int32_t code) const;

 private:
  std::set<std::int32_t> sh_;
  std::set<std::int32_t> sz_;
  std::set<std::int32_t> zs_;
};
