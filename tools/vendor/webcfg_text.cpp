#include "tools/vendor/webcfg_text.h"

#include "platform/text_encoding.h"

namespace {

void add_group(std::string* text, const char* name, const std::vector<std::string>& group,
               const std::string& self_url) {
  *text += std::string("[") + name + "]\r\n";
  *text += "num=" + std::to_string(group.size()) + "\r\n";
  for (std::size_t i = 0; i < group.size(); ++i) {
    const std::string& entry = group[i];
    *text += std::string(name) + "_" + std::to_string(i + 1) + "=" + (entry == "self" ? self_url : entry) + "\r\n";
  }
  *text += "\r\n";
}

}  // namespace

std::string make_webcfg_text(const vendor_settings& settings, const std::string& self_url) {
  std::string text;
  add_group(&text, "wt_host", settings.wt_hosts, self_url);
  add_group(&text, "dx_host", settings.dx_hosts, self_url);
  const version_notice& v = settings.version;
  text += "[version]\r\n";
  text += "year=" + std::to_string(v.year) + "\r\n";
  text += "sp=" + std::to_string(v.sp) + "\r\n";
  if (!v.path.empty()) text += "path=" + platform::utf8_to_gbk(v.path) + "\r\n";
  text += "num=" + std::to_string(v.descriptions.size()) + "\r\n";
  for (std::size_t i = 0; i < v.descriptions.size(); ++i)
    text += "des_" + std::to_string(i + 1) + "=" + platform::utf8_to_gbk(v.descriptions[i]) + "\r\n";
  return text;
}
