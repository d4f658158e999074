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

// Answers `dialog` unseen: false for a confirm, null for a prompt, "leave" for the question before
// leaving (no frame may hold the page where it is).
void dismiss_script_dialog(WebKitScriptDialog* dialog);

}  // namespace zelk::platform
