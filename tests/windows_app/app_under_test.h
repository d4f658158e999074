// ZelkVoice.exe under Wine with the test-double WebView2 runtime: a folder of its own holding a
// copy of the program, the double as its WebView2Loader.dll and the explorer stand-in, the
// double's call log and events file, and the processes started from there.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace zelk::testing {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// The built service origin's home URL, as the app computes it.
std::string home_url();

// One started process; ended (if still running) and closed when it goes.
class Process {
 public:
  Process() = default;
  explicit Process(PROCESS_INFORMATION info) : info_(info) {}
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  ~Process();

  bool started() const { return info_.hProcess != nullptr; }
  DWORD id() const { return info_.dwProcessId; }
  // The exit code once it has ended within `limit`; nothing while it runs.
  std::optional<DWORD> wait_for_exit(std::chrono::milliseconds limit) const;

 private:
  PROCESS_INFORMATION info_{};
};

class AppUnderTest {
 public:
  AppUnderTest();
  AppUnderTest(const AppUnderTest&) = delete;
  AppUnderTest& operator=(const AppUnderTest&) = delete;

  // Starts the program copy with `arguments` (after the program name). Every start shares the
  // double's log and events file.
  Process start(const std::wstring& arguments = L"") const;
  // Starts the main instance and waits until its web view stands: the first navigation has been
  // filtered. False when that does not happen in time.
  bool start_main(const std::wstring& arguments = L"");
  Process& main() { return main_; }

  // The complete lines the double has logged so far.
  Lines log() const;
  size_t mark() const { return log().size(); }
  Lines lines_since(size_t mark) const;
  // Waits until `line` is in the log after its first `since` lines.
  bool wait_for_line(const std::string& line, size_t since = 0, std::chrono::milliseconds limit = 10s) const;
  // Whether `line` comes in the log after `since` within `limit` (for checks that it does not).
  bool appears(const std::string& line, size_t since, std::chrono::milliseconds limit) const {
    return wait_for_line(line, since, limit);
  }

  // Hands the double one event line; it plays it on the app's UI thread within 20 ms or so.
  void play(const std::string& event) const;
  // Plays `event` and returns the log lines from then up to and including `outcome`; empty when
  // the outcome does not come.
  Lines play_until(const std::string& event, const std::string& outcome) const;
  // A page command posted by a document at `sender`, handled once the double says so.
  void post_message(const std::string& text, const std::string& sender) const;

  // The "args" of every start of the explorer stand-in, one JSON array each, in order.
  Lines explorer_arguments() const;
  bool wait_for_explorer(size_t count, std::chrono::milliseconds limit = 10s) const;

  // The main window of process `process_id`: its visible or hidden top-level "ZelkVoice" window.
  static HWND main_window_of(DWORD process_id);
  // The folder the program copy lies in.
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
  std::filesystem::path program_, log_, events_, explorer_record_;
  Process main_;
};

// Polls `done` every few milliseconds until it holds or `limit` has passed; returns `done()`.
template <typename Done>
bool eventually(Done done, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return done();
    Sleep(5);
  }
  return true;
}

std::string utf8(const std::wstring& text);
// A JSON string for a text of printable ASCII (quotes and backslashes escaped).
std::string json(const std::string& text);
// A JSON array of that one string, as the explorer stand-in records its arguments.
std::string json_list(const std::string& text);

}  // namespace zelk::testing
