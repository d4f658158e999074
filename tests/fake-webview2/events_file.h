// The file the test writes its events to, read from where the last read stopped: only complete
// lines count, so a line still being written waits for its line feed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace fake_webview2 {

class EventsFile {
 public:
  explicit EventsFile(std::wstring path) : path_(std::move(path)) {}
  ~EventsFile();
  EventsFile(const EventsFile&) = delete;
  EventsFile& operator=(const EventsFile&) = delete;

  // The lines completed since the last call, without their line ends; none while the file is missing.
  std::vector<std::string> new_lines();

 private:
  bool read_growth();

  std::wstring path_;
  // Kept open between polls: a poll that finds nothing new is one size query, which keeps the
  // double's share of a host's idle CPU small.
  HANDLE file_ = INVALID_HANDLE_VALUE;
  unsigned long long offset_ = 0;
  std::string partial_;
};

}  // namespace fake_webview2
