// herald module (module 1): one instance for the whole process. A second
// open_instance answers the same instance; close_instance stops and joins
// its threads before it returns.
#include <mutex>

#include "herald/herald_instance.h"
#include "herald/machine_identifier.h"
#include "support/vendor_address.h"

namespace {

// Between two reports the sender pauses this long: at most one report a
// second reaches the vendor.
constexpr unsigned report_interval_ms = 1000;

std::mutex g_instance_lock;  // guards g_instance
herald_instance* g_instance = nullptr;

}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface*) {
  // The host interface is not kept: herald calls no other module.
  try {
    std::lock_guard<std::mutex> guard(g_instance_lock);
    if (g_instance) return g_instance;
    auto* instance = new herald_instance(vendor_web_server(), machine_identifier(), report_interval_ms);
    if (!instance->start_reports()) {
      delete instance;
      return nullptr;
    }
    g_instance = instance;
    return g_instance;
  } catch (...) {
    return nullptr;
  }
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) {
  if (!instance) return;
  {
    std::lock_guard<std::mutex> guard(g_instance_lock);
    if (instance == g_instance) g_instance = nullptr;
  }
  delete instance;
}
