// The file the test writes its events to, read from where the last read stopped: only complete
// lines count, so a line still being written waits for its line feed. Where reading stopped is
// kept per file for the process, so the controller of a rebuilt web view goes on from there.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace fake_webview2 {

class EventsFile {
 public:
  explicit EventsFile(std::wstring path);
  ~EventsFile();
  EventsFile(const EventsFile&) = delete;
  EventsFile& operator=(const EventsFile&) = delete;

  // The next complete line not handed out yet, without its line end; none while the file is
  // missing or has no new line.
  std::optional<std::string> next_line();

  struct Progress {
    unsigned long long offset = 0;
    std::string unread;  // read from the file, not handed out yet
  };

 private:
  void read_growth();

  std::wstring path_;
  // Kept open between polls: a poll that finds nothing new is one size query, which keeps the
  // double's share of a host's idle CPU small.
  HANDLE file_ = INVALID_HANDLE_VALUE;
  Progress& progress_;
};

// Calls `changed` on a thread of its own whenever something in `folder` changes (a change
// notification), until it is destroyed. Nothing when Windows gives no notification for it.
class FolderWatch {
 public:
  FolderWatch(const std::wstring& folder, std::function<void()> changed);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

 private:
  HANDLE change_ = INVALID_HANDLE_VALUE;
  HANDLE stop_ = nullptr;
  std::thread thread_;
};

// The folder part of a Windows path ("C:\a\events.jsonl" -> "C:\a"); empty without one.
std::wstring folder_of(const std::wstring& path);

}  // namespace fake_webview2
