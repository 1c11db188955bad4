#include "gui/http_server/strict_input.h"

#include <cmath>
#include <cstring>

namespace {

struct field_name {
  const char* key;
  const char* shown;
};

// The fields a page sends, as the desk names them.
constexpr field_name text_fields[] = {
    {"user", "用户名"}, {"password", "密码"},   {"code", "股票代码"}, {"side", "买卖方向"},
    {"date", "日期"},   {"time", "时间"},       {"until", "时间"},    {"placed_at", "委托时间"},
    {"key", "设置项"},  {"name", "指标名称"},
};
constexpr field_name whole_fields[] = {
    {"volume", "数量"}, {"count", "数目"}, {"period", "周期"},   {"year", "年份"},
    {"month", "月份"},  {"seconds", "时间"}, {"value", "数值"},
};

template <std::size_t N>
const char* shown_name(const field_name (&fields)[N], const std::string& key) {
  for (const field_name& f : fields)
    if (key == f.key) return f.shown;
  return nullptr;
}

bool whole_number(const nlohmann::json& v) {
  if (v.is_number_integer()) return true;
  if (!v.is_number_float()) return true;  // another type: the command's own check refuses it
  const double d = v.get<double>();
  return std::isfinite(d) && std::floor(d) == d && std::fabs(d) <= 9007199254740992.0;
}

std::string text_refusal(const std::string& key) {
  const char* shown = shown_name(text_fields, key);
  return std::string(shown ? shown : "输入") + "含有控制字符, 不能接受";
}

std::string check(const nlohmann::json& v, const std::string& key) {
  if (v.is_string()) return has_control_character(v.get_ref<const std::string&>()) ? text_refusal(key) : std::string();
  if (v.is_number()) {
    const char* shown = shown_name(whole_fields, key);
    return shown && !whole_number(v) ? std::string(shown) + "须是整数" : std::string();
  }
  if (v.is_array()) {
    for (const nlohmann::json& item : v)
      if (std::string why = check(item, key); !why.empty()) return why;
    return std::string();
  }
  if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (has_control_character(it.key())) return text_refusal(std::string());
      if (std::string why = check(it.value(), it.key()); !why.empty()) return why;
    }
  }
  return std::string();
}

}  // namespace

bool has_control_character(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) return true;
    if (c == 0xc2 && i + 1 < text.size()) {
      const unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return true;  // U+0080..U+009F
    }
  }
  return false;
}

std::string strict_input_refusal(const nlohmann::json& in) { return check(in, std::string()); }
