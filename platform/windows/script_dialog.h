#pragma once
// The page's own dialogs (alert, confirm, prompt, the question before leaving) drawn by the app,
// with the app's title instead of the address the engine would put there.
#include <windows.h>

#include <optional>
#include <string>

#include "platform/web_view.h"

namespace zelk::platform {

struct ScriptDialogRequest {
  ScriptDialogKind kind = ScriptDialogKind::alert;
  std::wstring title;
  std::wstring message;
  // prompt only: the text the field starts with.
  std::wstring default_text;
};

// Modal over `owner`; returns once the user has answered. Nothing when the user cancelled (an
// alert is always answered); a prompt's answer is the field's text, every other answer empty.
std::optional<std::wstring> show_script_dialog(HWND owner, const ScriptDialogRequest& request);

}  // namespace zelk::platform
