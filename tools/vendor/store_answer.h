// The answer of a store asked a yes-or-no question: `failed` when it could
// not be asked (a database that cannot be reached), which callers must keep
// apart from `no` (a client told "no session" ends its session).
#pragma once

enum class store_answer { yes, no, failed };
