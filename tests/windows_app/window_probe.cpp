// Looks at ZelkVoice's main window from another process for the Wine tests:
//
//   zelk_window_probe.exe [--title TEXT] [--timeout MS] [--until CONDITION] [--close]
//                         [--size WIDTH HEIGHT] [--move LEFT TOP] [--show minimise|restore]
//
// Waits (at most MS milliseconds, 10000 by default) for a top-level window titled TEXT ("ZelkVoice"
// by default) that is not a dialog box, then, with --until, for CONDITION: "visible", "hidden",
// "minimised", "restored" (visible and not minimised), "foreground" or "gone". --close posts
// WM_CLOSE, as the title bar's close button does; --size gives the outer window that size, as a
// user's drag does; --move puts its top-left corner there; --show minimises it, or restores it and brings it to the front. Prints one
// JSON line:
//
//   {"found":true,"visible":true,"minimised":false,"foreground":true,"process":N,"client":[1280,820],
//    "window":[l,t,r,b],"minimum":[w,h],"work_area":[l,t,r,b],"dpi":96,"children":[[l,t,r,b]],
//    "child_handles":[N]}
//
// "process" is the id of the process that owns the window; "minimum" is the smallest outer size
// the window answers to WM_GETMINMAXINFO (a user's drag stops there); "children" are the client
// rectangles of its child windows in its client coordinates, "child_handles" their handles as
// numbers. Exit code 0 when the window was found
// (and the condition met); 1 with {"found":false} or the state seen last; 2 for a wrong command
// line.
#include <windows.h>

#include <cwchar>
#include <initializer_list>
#include <optional>
#include <string>

#include "tests/wine/print_line.h"

namespace {

using zelk::test::print_line;

struct Options {
  std::wstring title = L"ZelkVoice";
  DWORD timeout_ms = 10000;
  std::wstring until;
  bool close = false;
  std::optional<SIZE> size;
  std::optional<POINT> move;
  std::wstring show;
};

std::optional<DWORD> number(const wchar_t* text) {
  wchar_t* end = nullptr;
  const unsigned long value = std::wcstoul(text, &end, 10);
  if (end == text || *end != L'\0') return std::nullopt;
  return static_cast<DWORD>(value);
}

std::optional<Options> read_options(int argc, wchar_t** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == L"--title" && has_value) {
      options.title = argv[++i];
    } else if (arg == L"--timeout" && has_value) {
      const auto value = number(argv[++i]);
      if (!value) return std::nullopt;
      options.timeout_ms = *value;
    } else if (arg == L"--until" && has_value) {
      options.until = argv[++i];
    } else if (arg == L"--close") {
      options.close = true;
    } else if (arg == L"--size" && i + 2 < argc) {
      const auto width = number(argv[++i]);
      const auto height = number(argv[++i]);
      if (!width || !height) return std::nullopt;
      options.size = SIZE{static_cast<LONG>(*width), static_cast<LONG>(*height)};
    } else if (arg == L"--move" && i + 2 < argc) {
      const auto left = number(argv[++i]);
      const auto top = number(argv[++i]);
      if (!left || !top) return std::nullopt;
      options.move = POINT{static_cast<LONG>(*left), static_cast<LONG>(*top)};
    } else if (arg == L"--show" && has_value) {
      options.show = argv[++i];
      if (options.show != L"minimise" && options.show != L"restore") return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  const wchar_t* conditions[] = {L"", L"visible", L"hidden", L"minimised", L"restored", L"foreground", L"gone"};
  for (const wchar_t* condition : conditions) {
    if (options.until == condition) return options;
  }
  return std::nullopt;
}

struct Search {
  const std::wstring* title;
  HWND found = nullptr;
};

BOOL CALLBACK consider_window(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (std::wstring(name) == L"#32770") return TRUE;
  wchar_t text[256] = {};
  InternalGetWindowText(window, text, 256);
  if (*search->title != text || GetParent(window) != nullptr) return TRUE;
  search->found = window;
  return FALSE;
}

HWND find_window(const std::wstring& title) {
  Search search{&title};
  EnumWindows(consider_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "[" + std::to_string(...).
std::string numbers_json(std::initializer_list<long> numbers) {
  std::string json = "[";
  for (const long number : numbers) {
    if (json.size() > 1) json += ",";
    json += std::to_string(number);
  }
  json += "]";
  return json;
}

std::string rect_json(const RECT& rect) { return numbers_json({rect.left, rect.top, rect.right, rect.bottom}); }

std::string pair_json(long a, long b) { return numbers_json({a, b}); }

const char* json_bool(bool value) { return value ? "true" : "false"; }

// WM_GETMINMAXINFO is marshalled between processes, as a window manager needs it.
std::optional<POINT> minimum_track_size(HWND window) {
  MINMAXINFO info{};
  info.ptMinTrackSize = {0, 0};
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info), SMTO_ABORTIFHUNG, 5000,
                           &result))
    return std::nullopt;
  return info.ptMinTrackSize;
}

// One "name":value pair appended to an object that has its opening brace.
void add_field(std::string& json, const char* name, const std::string& value) {
  if (json.size() > 1) json += ",";
  json += "\"";
  json += name;
  json += "\":";
  json += value;
}

std::string state_json(HWND window) {
  if (!IsWindow(window)) return "{\"found\":false}";
  RECT client{}, outer{};
  GetClientRect(window, &client);
  GetWindowRect(window, &outer);
  std::string json = "{";
  add_field(json, "found", "true");
  add_field(json, "visible", json_bool(IsWindowVisible(window)));
  add_field(json, "minimised", json_bool(IsIconic(window)));
  add_field(json, "foreground", json_bool(GetForegroundWindow() == window));
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  add_field(json, "process", std::to_string(process));
  add_field(json, "client", pair_json(client.right, client.bottom));
  add_field(json, "window", rect_json(outer));
  if (const auto minimum = minimum_track_size(window)) add_field(json, "minimum", pair_json(minimum->x, minimum->y));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor))
    add_field(json, "work_area", rect_json(monitor.rcWork));
  add_field(json, "dpi", std::to_string(GetDpiForWindow(window)));
  std::string children = "[", handles = "[";
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    if (children.size() > 1) {
      children += ",";
      handles += ",";
    }
    children += rect_json(rect);
    handles += std::to_string(reinterpret_cast<INT_PTR>(child));
  }
  children += "]";
  handles += "]";
  add_field(json, "children", children);
  add_field(json, "child_handles", handles);
  json += "}";
  return json;
}

bool condition_met(HWND window, const std::wstring& until) {
  if (until == L"gone") return !IsWindow(window);
  if (!IsWindow(window)) return false;
  const bool visible = IsWindowVisible(window), minimised = IsIconic(window);
  if (until == L"visible") return visible;
  if (until == L"hidden") return !visible;
  if (until == L"minimised") return minimised;
  if (until == L"restored") return visible && !minimised;
  if (until == L"foreground") return GetForegroundWindow() == window;
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const auto options = read_options(argc, argv);
  if (!options) {
    print_line(
        "usage: zelk_window_probe [--title TEXT] [--timeout MS] [--until CONDITION] [--close] [--size WIDTH HEIGHT] "
        "[--move LEFT TOP] [--show minimise|restore]");
    return 2;
  }
  const ULONGLONG end = GetTickCount64() + options->timeout_ms;
  HWND window = nullptr;
  while ((window = find_window(options->title)) == nullptr) {
    if (GetTickCount64() >= end) {
      print_line("{\"found\":false}");
      return 1;
    }
    Sleep(20);
  }
  if (options->close) PostMessageW(window, WM_CLOSE, 0, 0);
  if (options->size) {
    SetWindowPos(window, nullptr, 0, 0, options->size->cx, options->size->cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (options->move) {
    SetWindowPos(window, nullptr, options->move->x, options->move->y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (options->show == L"minimise") ShowWindow(window, SW_MINIMIZE);
  if (options->show == L"restore") {
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
  }
  while (!condition_met(window, options->until)) {
    if (GetTickCount64() >= end) {
      print_line(state_json(window));
      return 1;
    }
    Sleep(20);
  }
  print_line(state_json(window));
  return 0;
}
