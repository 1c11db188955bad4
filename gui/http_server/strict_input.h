// What the desk's commands take from a page, beyond valid JSON: no NUL or
// other control character in any text (a name cut at a NUL would sign in
// as someone else), and whole numbers where whole numbers are meant (a
// volume of 100.5 is not 100 shares).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// "" when `in` passes; otherwise the desk's reason (UTF-8), naming the
// field. Texts are checked everywhere in `in` (keys too); the fields that
// are whole numbers are checked by name wherever they are.
std::string strict_input_refusal(const nlohmann::json& in);

// Whether `text` (UTF-8) holds a control character: C0, DEL or C1.
bool has_control_character(const std::string& text);
