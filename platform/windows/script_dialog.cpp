/*
 * Shows a page's dialog modally and turns the user's choice into an optional text. Alerts,
 * confirms and the question before leaving go to MessageBoxW; a prompt runs on a dialog template
 * built in memory. The prompt's state lives on the stack of show_prompt: its address travels as
 * the creation parameter to WM_INITDIALOG, is kept in the dialog's DWLP_USER slot, and receives
 * the answer on OK. This works because DialogBoxIndirectParamW returns only after the dialog has
 * ended.
 */
#include "platform/windows/script_dialog.h"

#include <cstring>
#include <vector>

namespace zelk::platform {
namespace {

constexpr WORD message_id = 100;
constexpr WORD field_id = 101;

// A dialog template in memory, as DialogBoxIndirectParamW reads it: DLGTEMPLATE, then for each
// item a DWORD-aligned DLGITEMTEMPLATE, each followed by its class, text and creation data.
class DialogTemplate {
 public:
  // `items` goes into the header before any item exists, so it must equal the number of item()
  // calls that follow. Sizes are in dialog units, which scale with the font, not in pixels.
  DialogTemplate(const std::wstring& title, short width, short height, WORD items) {
    DLGTEMPLATE head{};
    // DS_SETFONT announces the point size and face name written below; without it they would be
    // read as the start of the first item.
    head.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    head.cdit = items;
    head.cx = width;
    head.cy = height;
    add(&head, sizeof head);
    add_word(0);  // no menu
    add_word(0);  // the standard dialog class
    add_text(title);
    add_word(9);  // point size
    add_text(L"Segoe UI");
  }

  // Pads before writing, as the text before it can end off a DWORD boundary. With the title "Hey"
  // the header takes 18 + 4 + 8 + 2 + 18 = 50 bytes, so two zero bytes move the first item to
  // offset 52.
  void item(DWORD style, short x, short y, short width, short height, WORD id, WORD class_atom,
            const std::wstring& text) {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    DLGITEMTEMPLATE item{};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = width;
    item.cy = height;
    item.id = id;
    add(&item, sizeof item);
    // 0xFFFF says that a predefined class atom follows instead of a class name.
    add_word(0xFFFF);
    add_word(class_atom);
    add_text(text);
    add_word(0);  // no creation data
  }

  // The pointer leads into `bytes_`, so a later item() call or the end of this object invalidates
  // it.
  const DLGTEMPLATE* get() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data());
  }

 private:
  void add(const void* data, std::size_t size) {
    const auto* from = static_cast<const unsigned char*>(data);
    bytes_.insert(bytes_.end(), from, from + size);
  }
  void add_word(WORD value) { add(&value, sizeof value); }
  void add_text(const std::wstring& text) { add(text.c_str(), (text.size() + 1) * sizeof(wchar_t)); }

  // WORD-aligned storage is enough for the template; DWORD alignment is kept by hand above.
  std::vector<unsigned char> bytes_;
};

struct PromptState {
  const ScriptDialogRequest* request;
  std::optional<std::wstring> answer;
};

INT_PTR CALLBACK prompt_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null until WM_INITDIALOG has stored the pointer. Messages sent before that take the default
  // branch, which does not touch it.
  auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(dialog, DWLP_USER, lparam);
      state = reinterpret_cast<PromptState*>(lparam);
      SetDlgItemTextW(dialog, field_id, state->request->default_text.c_str());
      SetDlgItemTextW(dialog, message_id, state->request->message.c_str());
      // TRUE lets Windows put the focus on the first tab stop, here the text field.
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wparam) == IDOK) {
        const HWND field = GetDlgItem(dialog, field_id);
        // The extra character holds the terminating NUL. For "abc" the buffer has 4 characters,
        // GetWindowTextW returns 3, and the resize drops the NUL.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(field)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(GetWindowTextW(field, text.data(), static_cast<int>(text.size()))));
        state->answer = text;
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      // Escape and the close box arrive as IDCANCEL too; `answer` then stays empty, which means
      // cancelled.
      if (LOWORD(wparam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

std::optional<std::wstring> show_prompt(HWND owner, const ScriptDialogRequest& request) {
  constexpr WORD button = 0x0080, edit = 0x0081, label = 0x0082;
  DialogTemplate layout(request.title, 260, 96, 4);
  layout.item(SS_LEFT, 8, 8, 244, 40, message_id, label, L"");
  layout.item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 8, 52, 244, 14, field_id, edit, L"");
  layout.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 144, 74, 50, 14, IDOK, button, L"OK");
  layout.item(BS_PUSHBUTTON | WS_TABSTOP, 202, 74, 50, 14, IDCANCEL, button, L"Abbrechen");
  PromptState state{&request, std::nullopt};
  DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.get(), owner, prompt_procedure,
                          reinterpret_cast<LPARAM>(&state));
  return state.answer;
}

}  // namespace

std::optional<std::wstring> show_script_dialog(HWND owner, const ScriptDialogRequest& request) {
  switch (request.kind) {
    case ScriptDialogKind::alert:
      MessageBoxW(owner, request.message.c_str(), request.title.c_str(), MB_OK | MB_ICONINFORMATION);
      // An empty text, not nullopt, since nullopt would tell the caller that the user cancelled.
      return std::wstring();
    case ScriptDialogKind::confirm:
    case ScriptDialogKind::beforeunload:
      if (MessageBoxW(owner, request.message.c_str(), request.title.c_str(), MB_OKCANCEL | MB_ICONQUESTION) == IDOK) {
        return std::wstring();
      }
      return std::nullopt;
    case ScriptDialogKind::prompt:
      return show_prompt(owner, request);
  }
  return std::nullopt;
}

}  // namespace zelk::platform
