// Addresses on the vendor web server. Every module builds them here, from
// the [install] web_server setting of general.cfg, which the installation
// may write with or without its closing "/".
#pragma once

#include <string>
#include <string_view>

// `web_server` joined to `path` (relative to the server's root, e.g.
// "webcfg.txt" or "mytarsel/info_post.php"; a leading "/" is dropped) with
// exactly one "/" between them. Empty when `web_server` is empty: there is
// no server to ask.
std::string vendor_address(std::string_view web_server, std::string_view path);

// The [install] web_server setting of general.cfg, as written there.
std::string vendor_web_server();
