// The server list file "webcfg.txt" that the vendor web server publishes:
// the two data server groups the clients download from and the published
// version their version check compares with.
#pragma once

#include <string>

#include "tools/vendor/vendor_settings.h"

// The file's text, made anew from `settings` on every request:
//
//   [wt_host]  num, wt_host_1 .. wt_host_<num>
//   [dx_host]  num, dx_host_1 .. dx_host_<num>
//   [version]  year, sp, path (only when set), num, des_1 .. des_<num>
//
// "self" entries become `self_url`. Lines end with CR LF, as the clients'
// files always have. The clients show the texts in GBK, so the (UTF-8)
// descriptions and path are converted to GBK here.
std::string make_webcfg_text(const vendor_settings& settings, const std::string& self_url);
