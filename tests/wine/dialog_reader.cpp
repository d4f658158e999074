// Reads a message box of another process for the Wine tests:
//
//   zelk_dialog_reader.exe [--timeout MS] [--caption TEXT] [--type TEXT] [--press-ok | --press ok|yes|no]
//
// Waits (at most MS milliseconds, 10000 by default) for a visible top-level dialog (class #32770)
// of any process, with the given caption when one is given, and prints one JSON line (UTF-8):
//
//   {"caption":"ZelkVoice","text":"...","icon":"warning","pressed":true,"closed":true}
//
// "text" is the text of its static controls, joined by line feeds. "icon" is which standard icon
// it shows: "warning", "error", "information", "question", "none" (no icon control) or "unknown".
// Another process's icon handle cannot be read, so the icon control's pixels on the screen are
// compared with each standard icon drawn the same way. With --press-ok (or --press ok) the OK
// button is pressed, with --press yes or no the Yes or No button; "pressed" says whether there was
// one, "closed" whether the dialog went away within 5 s after. "buttons" lists the ids of the
// buttons it has ("ok", "yes", "no", ...). With --type the dialog's first edit field is given that
// text before any button is pressed ("typed" says whether it had one).
// Exit code 0 when a dialog was read; 1 with {"error":"no visible dialog"} when none came in time;
// 2 for a wrong command line.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

#include "tests/fake-webview2/json.h"
#include "tests/wine/print_line.h"

namespace {

using zelk::test::print_line;

using fake_webview2::json_bool;
using fake_webview2::json_string;
using fake_webview2::utf8;

struct Options {
  DWORD timeout_ms = 10000;
  std::optional<std::wstring> caption;
  // The id of the button to press; 0 for none.
  int press = 0;
  // The text for the dialog's first edit field.
  std::optional<std::wstring> type;
};

struct ButtonName {
  int id;
  const wchar_t* name;
};
constexpr ButtonName button_names[] = {{IDOK, L"ok"},   {IDCANCEL, L"cancel"}, {IDYES, L"yes"},
                                       {IDNO, L"no"},   {IDABORT, L"abort"},   {IDRETRY, L"retry"},
                                       {IDIGNORE, L"ignore"}};

std::optional<Options> read_options(int argc, wchar_t** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    if (arg == L"--press-ok") {
      options.press = IDOK;
    } else if (arg == L"--press" && i + 1 < argc) {
      const std::wstring wanted = argv[++i];
      for (const ButtonName& button : button_names) {
        if (wanted == button.name) options.press = button.id;
      }
      if (options.press == 0) return std::nullopt;
    } else if (arg == L"--timeout" && i + 1 < argc) {
      wchar_t* end = nullptr;
      const unsigned long value = std::wcstoul(argv[++i], &end, 10);
      if (*end != L'\0') return std::nullopt;
      options.timeout_ms = value;
    } else if (arg == L"--caption" && i + 1 < argc) {
      options.caption = argv[++i];
    } else if (arg == L"--type" && i + 1 < argc) {
      options.type = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return options;
}

std::wstring class_of(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring text_of(HWND window) {
  // WM_GETTEXT crosses processes; GetWindowText would not read another process's controls.
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const LRESULT copied = SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(copied));
  return text;
}

struct Search {
  const Options* options;
  HWND found = nullptr;
};

BOOL CALLBACK consider_window(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  if (class_of(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
  if (search->options->caption && text_of(window) != *search->options->caption) return TRUE;
  search->found = window;
  return FALSE;
}

HWND wait_for_dialog(const Options& options) {
  const ULONGLONG end = GetTickCount64() + options.timeout_ms;
  for (;;) {
    Search search{&options};
    EnumWindows(consider_window, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    if (GetTickCount64() >= end) return nullptr;
    Sleep(50);
  }
}

bool is_icon_control(HWND control) {
  return class_of(control) == L"Static" && (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON;
}

struct Controls {
  std::vector<HWND> texts;
  HWND icon = nullptr;
  std::vector<std::pair<int, HWND>> buttons;
  HWND edit = nullptr;
};

BOOL CALLBACK collect_control(HWND control, LPARAM context) {
  auto* controls = reinterpret_cast<Controls*>(context);
  const std::wstring name = class_of(control);
  if (is_icon_control(control)) {
    controls->icon = control;
  } else if (name == L"Static") {
    controls->texts.push_back(control);
  } else if (name == L"Button") {
    controls->buttons.emplace_back(GetDlgCtrlID(control), control);
  } else if (name == L"Edit" && controls->edit == nullptr) {
    controls->edit = control;
  }
  return TRUE;
}

using Pixels = std::vector<COLORREF>;

struct Size {
  int width, height;
};

// Paints a `size` bitmap compatible with the screen with `paint` and reads its pixels back.
template <typename Paint>
Pixels painted_pixels(Size size, Paint&& paint) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, size.width, size.height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  paint(memory, screen);
  Pixels pixels;
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) pixels.push_back(GetPixel(memory, x, y));
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

// A window's client area as it is on the screen.
Pixels screen_pixels(HWND window, Size size) {
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  return painted_pixels(size, [&](HDC memory, HDC screen) {
    BitBlt(memory, 0, 0, size.width, size.height, screen, origin.x, origin.y, SRCCOPY);
  });
}

// A standard icon drawn as an icon control draws it: filling the control, on `background`.
Pixels drawn_icon(LPCWSTR which, Size size, COLORREF background) {
  return painted_pixels(size, [&](HDC memory, HDC) {
    HBRUSH brush = CreateSolidBrush(background);
    const RECT all{0, 0, size.width, size.height};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    DrawIconEx(memory, 0, 0, LoadIconW(nullptr, which), size.width, size.height, 0, nullptr, DI_NORMAL);
  });
}

size_t differing(const Pixels& a, const Pixels& b) {
  size_t count = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
  return count;
}

std::string icon_name(HWND icon_control) {
  // Wine keeps an empty, hidden icon control in a box without an icon. The handle it answers is
  // of no use in this process, but whether there is one is.
  if (icon_control == nullptr || !IsWindowVisible(icon_control) || SendMessageW(icon_control, STM_GETICON, 0, 0) == 0)
    return "none";
  struct Candidate {
    LPCWSTR icon;
    const char* name;
  };
  const Candidate candidates[] = {{IDI_WARNING, "warning"}, {IDI_ERROR, "error"}, {IDI_INFORMATION, "information"},
                                  {IDI_QUESTION, "question"}};
  RECT client;
  GetClientRect(icon_control, &client);
  const Size size{client.right, client.bottom};
  if (size.width <= 0 || size.height <= 0) return "unknown";
  // The control may still be painting when the dialog turns visible: look again for a while.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const Pixels shown = screen_pixels(icon_control, size);
    const COLORREF background = shown.front();  // an icon's corner is transparent
    const char* best = nullptr;
    size_t best_difference = shown.size();
    for (const Candidate& candidate : candidates) {
      const size_t difference = differing(shown, drawn_icon(candidate.icon, size, background));
      if (difference < best_difference) {
        best_difference = difference;
        best = candidate.name;
      }
    }
    // A few pixels of slack for anti-aliased edges blended on another background.
    if (best != nullptr && best_difference <= shown.size() / 50) return best;
    Sleep(100);
  }
  return "unknown";
}

bool wait_until_gone(HWND dialog) {
  for (int i = 0; i < 100; ++i) {
    if (!IsWindow(dialog) || !IsWindowVisible(dialog)) return true;
    Sleep(50);
  }
  return false;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const auto options = read_options(argc, argv);
  if (!options) {
    std::fputs(
        "usage: zelk_dialog_reader [--timeout MS] [--caption TEXT] [--type TEXT] [--press-ok | --press ok|yes|no]\n",
        stderr);
    return 2;
  }
  HWND dialog = wait_for_dialog(*options);
  if (dialog == nullptr) {
    print_line(R"({"error":"no visible dialog"})");
    return 1;
  }
  Controls controls;
  EnumChildWindows(dialog, collect_control, reinterpret_cast<LPARAM>(&controls));
  std::wstring text;
  for (HWND control : controls.texts) {
    const std::wstring part = text_of(control);
    if (part.empty()) continue;
    if (!text.empty()) text += L"\n";
    text += part;
  }
  std::string line = "{\"caption\":" + json_string(utf8(text_of(dialog))) + ",\"text\":" + json_string(utf8(text)) +
                     ",\"icon\":" + json_string(icon_name(controls.icon));
  std::string buttons;
  for (const auto& [id, control] : controls.buttons) {
    for (const ButtonName& button : button_names) {
      if (button.id == id) buttons += (buttons.empty() ? "" : ",") + json_string(utf8(button.name));
    }
  }
  line += ",\"buttons\":[" + buttons + "]";
  if (options->type) {
    // WM_SETTEXT crosses processes with its text, as WM_GETTEXT does.
    const LPARAM text_to_type = reinterpret_cast<LPARAM>(options->type->c_str());
    const bool typed = controls.edit != nullptr && SendMessageW(controls.edit, WM_SETTEXT, 0, text_to_type) == TRUE;
    line += ",\"typed\":" + json_bool(typed);
  }
  if (options->press != 0) {
    HWND target = nullptr;
    for (const auto& [id, control] : controls.buttons) {
      if (id == options->press) target = control;
    }
    const bool pressed = target != nullptr;
    if (pressed) PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(options->press, BN_CLICKED), reinterpret_cast<LPARAM>(target));
    line += ",\"pressed\":" + json_bool(pressed) + ",\"closed\":" + json_bool(pressed && wait_until_gone(dialog));
  }
  print_line(line + "}");
  return 0;
}
