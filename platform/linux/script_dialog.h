#pragma once
// The page's own dialogs drawn by the app: WebKitGTK's would be titled with the page's address. A
// dialog of a frame the app does not trust never gets here: the web process has taken its
// functions away (web_extension/frame_guard.h).
#include <webkit2/webkit2.h>

#include <string>

namespace zelk::platform {

struct ScriptDialogTexts {
  std::string title;
  std::string leave_page_question;
};

// Answers `dialog` (alert, confirm, prompt, the question before leaving) with a modal dialog over
// `parent`, titled `texts.title`.
void show_script_dialog(GtkWindow* parent, WebKitScriptDialog* dialog, const ScriptDialogTexts& texts);

// Answers `dialog` as if the user had dismissed it, unseen: false for a confirm, null for a prompt,
// stay for the question before leaving.
void dismiss_script_dialog(WebKitScriptDialog* dialog);

}  // namespace zelk::platform
