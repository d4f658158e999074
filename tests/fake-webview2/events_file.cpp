#include "events_file.h"

#include <windows.h>

namespace fake_webview2 {

std::vector<std::string> EventsFile::new_lines() {
  std::vector<std::string> lines;
  HANDLE file = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return lines;
  LARGE_INTEGER start;
  start.QuadPart = static_cast<LONGLONG>(offset_);
  if (SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
      offset_ += read;
      partial_.append(buffer, read);
    }
  }
  CloseHandle(file);
  size_t begin = 0;
  for (size_t end; (end = partial_.find('\n', begin)) != std::string::npos; begin = end + 1) {
    std::string line = partial_.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
  }
  partial_.erase(0, begin);
  return lines;
}

}  // namespace fake_webview2
