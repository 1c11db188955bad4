// signin module: a new instance on every open_instance.
#include "signin/signin_interface.h"

namespace {

class get_stock final : public signin {
 public:
  explicit get_stock(host_interface* host) : host_(host) {}
  bool login(const char*, const char*) override { return false; }
  int get_stock_pool(stock_entry*, unsigned) override { return -1; }
  int get_version() override { return -1; }
  int copy_stock_pool(stock_entry*, unsigned) override { return -1; }
  void logout() override {}
  int get_user_info(user_info*) override { return -1; }
  unsigned md5_hex(const char*, char*, unsigned) override { return 0; }
  int get_market(int) override { return 0; }

 private:
  host_interface* host_;
};

}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface* host) {
  try {
    return new get_stock(host);
  } catch (...) {
    return nullptr;
  }
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) { delete instance; }
