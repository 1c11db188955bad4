// Message boxes. The user interface installs a presenter; until then each
// message is one line "[caption] text" in UTF-8 on standard error.
#pragma once

namespace platform {

// Styles: one button set plus at most one icon.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_BUTTON_MASK = 0x0F;
inline constexpr unsigned MB_ICON_MASK = 0xF0;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Shows `text` (GBK) under `caption` (GBK) and returns the button chosen.
// Must be safe to call from any thread; may block the caller until the
// person answers.
using message_presenter = int (*)(void* context, const char* caption, const char* text,
                                  unsigned style);

// Installs the presenter (null restores the default). Process-wide.
void set_message_presenter(message_presenter presenter, void* context) noexcept;

// Presents a message. The default presenter writes the line and answers as
// a person who cannot be asked would: IDOK for MB_OK, IDCANCEL for
// MB_OKCANCEL, IDNO for MB_YESNO.
int show_message(const char* caption, const char* text, unsigned style) noexcept;

}  // namespace platform
