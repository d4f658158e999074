#include "platform/dialog.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace zelk::platform {

void show_warning_message(const std::string& caption, const std::string& text) {
  const std::wstring wide_caption = to_wide(caption);
  const std::wstring wide_text = to_wide(text);
  MessageBoxW(nullptr, wide_text.c_str(), wide_caption.c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace zelk::platform
