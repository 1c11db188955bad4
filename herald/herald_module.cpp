// herald module: a single instance kept for the life of the process.
#include "herald/herald_interface.h"

namespace {

class herald_instance final : public herald_interface {
 public:
  void report_install() override {}
  void report_uninstall() override {}
  void report_login(const char*) override {}
  void report_user_action(const char*, int, const char*) override {}
  bool run_version_check(const char*) override { return true; }
  void* start_aux_thread() override { return nullptr; }
  void report_logout(const char*) override {}
};

herald_instance* g_instance = nullptr;

}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface*) {
  try {
    if (!g_instance) g_instance = new herald_instance;
    return g_instance;
  } catch (...) {
    return nullptr;
  }
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) {
  if (!instance) return;
  if (instance == g_instance) g_instance = nullptr;
  delete instance;
}
