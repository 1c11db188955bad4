/*
 * Shows a message through an installed presenter, or writes it to stderr when none is set. The
 * stderr fallback cannot ask anyone, so it answers at once with the declining choice: IDNO for
 * MB_YESNO, IDCANCEL for MB_OKCANCEL, otherwise IDOK.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/text_encoding.h"

namespace platform {

namespace {

int present_on_stderr(void*, const char* caption, const char* text, unsigned style) {
  std::string line = "[" + gbk_to_utf8(caption ? caption : "") + "] " + gbk_to_utf8(text ? text : "") + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  switch (style & MB_BUTTON_MASK) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

std::mutex g_lock;
message_presenter g_presenter = nullptr;
void* g_context = nullptr;

}  // namespace

void set_message_presenter(message_presenter presenter, void* context) noexcept {
  std::lock_guard<std::mutex> guard(g_lock);
  g_presenter = presenter;
  g_context = context;
}

int show_message(const char* caption, const char* text, unsigned style) noexcept {
  message_presenter presenter;
  void* context;
  {
    // Copies the pair together, then releases the lock before the call, so a presenter may itself
    // call show_message or set_message_presenter without deadlock.
    std::lock_guard<std::mutex> guard(g_lock);
    presenter = g_presenter;
    context = g_context;
  }
  try {
    if (presenter) return presenter(context, caption, text, style);
    return present_on_stderr(nullptr, caption, text, style);
  } catch (...) {
    return IDCANCEL;
  }
}

}  // namespace platform
