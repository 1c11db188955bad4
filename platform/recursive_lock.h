// Recursive locks: a thread may take a lock it already holds; each lock()
// needs its own unlock(). Use with std::lock_guard / std::unique_lock.
#pragma once

#include <mutex>

namespace platform {

using recursive_lock = std::recursive_mutex;
using recursive_guard = std::lock_guard<std::recursive_mutex>;

}  // namespace platform
