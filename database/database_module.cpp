// The database module's exports: one instance per process.
#include "database/database_instance.h"
#include "database/module_state.h"

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface* host) {
  try {
    database_module_state& m = the_module();
    if (!m.instance) new database_instance(host);  // records itself in the module state
    return m.instance;
  } catch (...) {
    return nullptr;
  }
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) { delete instance; }
