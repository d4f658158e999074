/*
 * Follows a file that another process may still be writing, handing out each finished line once.
 * new_lines calls read_growth to append fresh bytes to partial_, then cuts complete lines from it.
 */
#include "events_file.h"

namespace fake_webview2 {

EventsFile::~EventsFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool EventsFile::read_growth() {
  if (file_ == INVALID_HANDLE_VALUE) {
    // Full sharing lets a writer append to, rename or delete the file meanwhile. If opening fails,
    // the next call tries again.
    file_ = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return false;
  }
  LARGE_INTEGER size;
  // offset_ counts the bytes already read, so an unchanged size means nothing new.
  if (!GetFileSizeEx(file_, &size) || static_cast<unsigned long long>(size.QuadPart) <= offset_) return false;
  LARGE_INTEGER start;
  start.QuadPart = static_cast<LONGLONG>(offset_);
  if (!SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) return false;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    offset_ += read;
    partial_.append(buffer, read);
  }
  return true;
}

std::vector<std::string> EventsFile::new_lines() {
  std::vector<std::string> lines;
  if (!read_growth()) return lines;
  size_t begin = 0;
  for (size_t end; (end = partial_.find('\n', begin)) != std::string::npos; begin = end + 1) {
    std::string line = partial_.substr(begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
  }
  // Keeps the unfinished tail: "ab\ncd" yields "ab" and leaves "cd" for later.
  partial_.erase(0, begin);
  return lines;
}

}  // namespace fake_webview2
