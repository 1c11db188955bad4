// The signed-in user as the sign-in module hands it out (slot 7): 204 bytes,
// zero-filled, then each text copied in with its terminator. Texts longer
// than their field are cut to fit (99, 49 and 49 bytes before the NUL).
#pragma once

#include <cstddef>

#pragma pack(push, 1)
struct user_info {
  char session[100];          // session text handed out by the vendor web server
  char user_name[50];         // the name the user signed in with
  char data_server_url[50];   // empty unless the built-in sign-in reply was used
  unsigned char reserved[4];  // zero
};
#pragma pack(pop)

static_assert(sizeof(user_info) == 204);
static_assert(offsetof(user_info, session) == 0);
static_assert(offsetof(user_info, user_name) == 100);
static_assert(offsetof(user_info, data_server_url) == 150);
static_assert(offsetof(user_info, reserved) == 200);
