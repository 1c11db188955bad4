#include "database/module_state.h"

database_module_state& the_module() {
  static database_module_state state;
  return state;
}
