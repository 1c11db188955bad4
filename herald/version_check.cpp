/*
 * Tells the user when the installation is broken or a newer release is out. A caller first gets
 * the installed version from read_installed_version, then passes it to announce_newer_release,
 * which reads the published release, compares the two orders, shows the notice and hands back the
 * download address. Opening that address and ending the process are left to the caller.
 */
#include "herald/version_check.h"

#include <cstdio>

#include "platform/message_box.h"
#include "support/leading_integer.h"

namespace {

constexpr const char* version_section = "version";

}  // namespace

bool read_installed_version(const config_file& appver, version_number* installed) {
  std::string year = appver.read_value(version_section, "year");
  std::string sp = appver.read_value(version_section, "sp");
  // Each part is stored on its own, so after a false result one half may be filled in.
  if (!year.empty()) installed->year = leading_integer(year, leading_blanks::skipped, leading_sign::accepted);
  if (!sp.empty()) installed->sp = leading_integer(sp, leading_blanks::skipped, leading_sign::accepted);
  if (!year.empty() && !sp.empty()) return true;
  platform::show_message(herald_caption, "程序出错请下载安装包,重新安装", platform::MB_OK);
  return false;
}

published_release read_published_release(const config_file& server_file, const std::string& web_site) {
  published_release release;
  release.version.year =
      leading_integer(server_file.read_value(version_section, "year"), leading_blanks::skipped, leading_sign::accepted);
  release.version.sp =
      leading_integer(server_file.read_value(version_section, "sp"), leading_blanks::skipped, leading_sign::accepted);
  release.download_address = server_file.read_value(version_section, "path");
  if (release.download_address.empty()) release.download_address = web_site;
  return release;
}

std::string upgrade_notice(const config_file& server_file, version_number published) {
  char headline[160];
  std::snprintf(headline, sizeof headline, "服务器版本已经升级到 %04d beta %02d\r\n新功能更新如下:\r\n",
                published.year, published.sp);
  std::string text = headline;
  int lines =
      leading_integer(server_file.read_value(version_section, "num"), leading_blanks::skipped, leading_sign::accepted);
  // The count comes from the server's file, so the cap limits the reads; with zero or less the
  // loop does not run.
  if (lines > max_description_lines) lines = max_description_lines;
  for (int i = 1; i <= lines; ++i) {
    std::string line = server_file.read_value(version_section, "des_" + std::to_string(i));
    // The size is in bytes: five GBK characters make 10 and are still left out.
    if (line.size() > 10) text += line + "\r\n";
  }
  text += "点击确定立即下载最新版本,请自行覆盖安装";
  return text;
}

bool announce_newer_release(const config_file& server_file, version_number installed,
                            const std::string& web_site, std::string* download_address) {
  published_release release = read_published_release(server_file, web_site);
  // An equal order is not newer, and download_address then stays untouched.
  if (installed.order() >= release.version.order()) return false;
  std::string text = upgrade_notice(server_file, release.version);
  platform::show_message(herald_caption, text.c_str(), platform::MB_OK);
  *download_address = release.download_address;
  return true;
}
