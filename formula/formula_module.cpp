// formula module (indicators). Nothing of it is used by the other modules
// yet; it honours the module contract.
#include "module_api/module_api.h"

namespace {
class formula_instance final : public super_interface {};
}  // namespace

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface*) {
  try {
    return new formula_instance;
  } catch (...) {
    return nullptr;
  }
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) { delete instance; }
