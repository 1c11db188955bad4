// The version check: the installed release ("appver.txt" in the program
// directory, [version] year and sp) against the one the vendor publishes in
// the [version] section of the downloaded server configuration file.
//
// These are the check's steps; the instance (herald_instance) strings them
// together and does what ends the process, so each step can be run alone.
// Messages go through platform::show_message (OK button, caption "herald",
// GBK texts) and block the calling thread until they are closed.
#pragma once

#include <string>

#include "herald/version_number.h"
#include "support/config_file.h"

inline constexpr const char* herald_caption = "herald";
// At most this many description lines are read: "num" comes from the server,
// and each line is one read of the file.
inline constexpr int max_description_lines = 1000;

// Reads [version] year and sp of `appver`. Each non-empty value is converted
// and stored in `*installed`. When either is empty (key or file missing)
// shows "程序出错请下载安装包,重新安装" and answers false: the caller then
// ends the process.
bool read_installed_version(const config_file& appver, version_number* installed);

// What the server configuration file publishes. A missing file or section
// reads as 0 beta 00, which is never newer.
struct published_release {
  version_number version;
  std::string download_address;  // [version] path, or `web_site` when that is empty
};
published_release read_published_release(const config_file& server_file, const std::string& web_site);

// The notice text for `published`: the headline, every description line
// des_1 .. des_<num> longer than 10 bytes followed by "\r\n", and the closing
// line.
std::string upgrade_notice(const config_file& server_file, version_number published);

// When the published release is newer than `installed` (order values), shows
// the notice, waits for it to be closed and answers true with the download
// address in `*download_address`. Otherwise answers false and shows nothing.
bool announce_newer_release(const config_file& server_file, version_number installed,
                            const std::string& web_site, std::string* download_address);
