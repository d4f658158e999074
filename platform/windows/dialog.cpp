/*
 * Shows message boxes through one helper that converts both texts to UTF-16 and blocks the calling
 * thread until the user has answered.
 */
#include "platform/dialog.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

// Without an owner window, the box does not disable the program's other windows.
int show_box(const std::string& caption, const std::string& text, UINT style) {
  const std::wstring wide_caption = to_wide(caption);
  const std::wstring wide_text = to_wide(text);
  return MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), style);
}

}  // namespace

void show_warning_message(const std::string& caption, const std::string& text) {
  (void)show_box(caption, text, MB_OK | MB_ICONWARNING);
}

void show_information_message(const std::string& caption, const std::string& text) {
  (void)show_box(caption, text, MB_OK | MB_ICONINFORMATION);
}

// Only Yes gives true; a box that could not be shown returns 0 and so counts as no.
bool ask_question(const std::string& caption, const std::string& text) {
  return show_box(caption, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool can_show_boxes() { return true; }

}  // namespace zelk::platform
