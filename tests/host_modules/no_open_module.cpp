// A test module that exports close_instance but no open_instance.
#include "module_api/module_api.h"

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) { delete instance; }
