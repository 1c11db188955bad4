// The data server groups in download order, as server_list.cpp keeps them.
// A member of the module state (module_state.h).
#pragma once

#include <string>
#include <vector>

struct data_server_list {
  // Both orders of the two groups ("wt_host" first, "dx_host" first), made
  // once when the list is loaded and never changed afterwards, so pointers
  // into them stay valid.
  std::vector<std::string> wt_first, dx_first;
  char current_host[1024] = {};  // current_data_host's answer; written without a lock, as its callers expect
};
