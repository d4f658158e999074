// The file the test writes its events to, read from where the last read stopped: only complete
// lines count, so a line still being written waits for its line feed.
#pragma once

#include <string>
#include <vector>

namespace fake_webview2 {

class EventsFile {
 public:
  explicit EventsFile(std::wstring path) : path_(std::move(path)) {}
  // The lines completed since the last call, without their line ends; none when the file is missing.
  std::vector<std::string> new_lines();

 private:
  std::wstring path_;
  unsigned long long offset_ = 0;
  std::string partial_;
};

}  // namespace fake_webview2
