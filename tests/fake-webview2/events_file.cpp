/*
 * Hands out the complete lines of a growing file, one per call, and runs a callback when a folder
 * changes. Bytes go from the file into a Progress shared by every EventsFile with the same path
 * string, and next_line cuts lines from there. The lock covers only finding that Progress, so
 * readers of one path must not run at the same time.
 */
#include "events_file.h"

#include <map>
#include <mutex>

namespace fake_webview2 {
namespace {

std::mutex progress_lock;

EventsFile::Progress& progress_for(const std::wstring& path) {
  static std::map<std::wstring, EventsFile::Progress> progress;  // nodes stay where they are
  const std::lock_guard<std::mutex> guard(progress_lock);
  return progress[path];
}

}  // namespace

EventsFile::EventsFile(std::wstring path) : path_(std::move(path)), progress_(progress_for(path_)) {}

EventsFile::~EventsFile() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

void EventsFile::read_growth() {
  if (file_ == INVALID_HANDLE_VALUE) {
    // Sharing lets a writer append to, rename or delete the file while it is open here; a failed
    // open is retried on the next call.
    file_ = CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) return;
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_, &size) || static_cast<unsigned long long>(size.QuadPart) <= progress_.offset) return;
  LARGE_INTEGER start;
  start.QuadPart = static_cast<LONGLONG>(progress_.offset);
  if (!SetFilePointerEx(file_, start, nullptr, FILE_BEGIN)) return;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file_, buffer, sizeof buffer, &read, nullptr) && read > 0) {
    progress_.offset += read;
    progress_.unread.append(buffer, read);
  }
}

// Takes buffered lines first and reads the file at most once per call. With "a\r\n\nb" unread it
// returns "a"; the next call drops the blank line and keeps "b" until its line feed arrives.
std::optional<std::string> EventsFile::next_line() {
  for (bool read = false;; read = true) {
    std::string& unread = progress_.unread;
    size_t end;
    while ((end = unread.find('\n')) != std::string::npos) {
      std::string line = unread.substr(0, end);
      unread.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) return line;
    }
    if (read) return std::nullopt;
    read_growth();
  }
}

std::wstring folder_of(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

FolderWatch::FolderWatch(const std::wstring& folder, std::function<void()> changed) {
  if (folder.empty()) return;
  change_ = FindFirstChangeNotificationW(
      folder.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
  if (change_ == INVALID_HANDLE_VALUE) return;
  stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (stop_ == nullptr) return;
  thread_ = std::thread([change = change_, stop = stop_, changed = std::move(changed)] {
    // stop comes first because the wait reports the lowest signalled index, so it wins when both
    // are set.
    const HANDLE waits[] = {stop, change};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
      changed();
      if (!FindNextChangeNotification(change)) return;
    }
  });
}

// Joins before closing the handles, since the thread waits on them; changed must therefore not
// destroy its own watch.
FolderWatch::~FolderWatch() {
  if (thread_.joinable()) {
    SetEvent(stop_);
    thread_.join();
  }
  if (stop_ != nullptr) CloseHandle(stop_);
  if (change_ != INVALID_HANDLE_VALUE) FindCloseChangeNotification(change_);
}

}  // namespace fake_webview2
