// signin module (module 2): a new instance on every open_instance.
#include <new>

#include "signin/get_stock.h"

TARSEL_MODULE_EXPORT super_interface* open_instance(host_interface* host) {
  try {
    return new get_stock(host);
  } catch (...) {
    return nullptr;
  }
}

TARSEL_MODULE_EXPORT void close_instance(super_interface* instance) { delete instance; }
