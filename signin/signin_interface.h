// The sign-in module's operation table (module 2). Operations that need a
// signed-in user answer -1 while nobody is signed in. Results are copied
// into buffers the caller owns.
#pragma once

#include "module_api/module_api.h"

struct stock_entry;  // 100-byte entry of the stock pool
struct user_info;    // 204-byte record of the signed-in user

class signin : public super_interface {
 public:
  // slot 0: destructor; slot 1: on_message (ignores every code).
  // slot 2: signs the user in.
  virtual bool login(const char* user_name, const char* password) = 0;
  // slot 3: the stock pool (loading the lists when needed); `out` may be null.
  virtual int get_stock_pool(stock_entry* out, unsigned max_count) = 0;
  // slot 4
  virtual int get_version() = 0;
  // slot 5: copies the stock pool as it is.
  virtual int copy_stock_pool(stock_entry* out, unsigned max_count) = 0;
  // slot 6
  virtual void logout() = 0;
  // slot 7: fills `out`; 0, or -1 when nobody is signed in.
  virtual int get_user_info(user_info* out) = 0;
  // slot 8: MD5 of `text` as lower-case hex into `out` (may be null).
  virtual unsigned md5_hex(const char* text, char* out, unsigned max_length) = 0;
  // slot 9: 2 Shanghai, 1 Shenzhen, 3 index, 0 none.
  virtual int get_market(int code) = 0;
};
