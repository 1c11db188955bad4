// The literals below are GBK in the binary (the target is compiled with the
// product's GBK execution charset).
#include "tools/market/invented_names.h"

#include <iterator>

namespace {

const char* const first[] = {"澜", "岚", "翠", "朔", "溟", "霁", "沧", "峦", "栖", "琅",
                             "珀", "翎", "芷", "蔚", "曦", "昀", "砚", "槿", "筠", "璞"};
const char* const second[] = {"辰", "禾", "川", "桥", "原", "峰", "泉", "港",
                              "舟", "湾", "屿", "汀", "垣", "岭", "野", "陵"};
const char* const trade[] = {"科技", "实业", "电子", "药业", "能源", "制造", "材料", "物流", "食品",
                             "环保", "传媒", "机械", "化工", "纺织", "建设", "软件", "航运", "农业"};
const char* const indexes[] = {"样本沪市综合指数", "样本深市成份指数", "样本中小板指数"};

template <class T>
const char* pick(sample_random& random, const T& table) {
  return table[random.between(0, static_cast<std::int64_t>(std::size(table)) - 1)];
}

}  // namespace

std::string invent_stock_name(sample_random& random, std::set<std::string>* taken) {
  // 5,760 combinations: far more than any sample market holds. Past that
  // a number keeps the names apart.
  for (int attempt = 0;; ++attempt) {
    std::string name = std::string(pick(random, first)) + pick(random, second) + pick(random, trade);
    if (attempt > 1000) name += std::to_string(attempt);
    if (taken->insert(name).second) return name;
  }
}

std::string index_name(int i) { return indexes[i % std::size(indexes)]; }
