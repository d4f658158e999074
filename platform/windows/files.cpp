#include "platform/files.h"

#include <windows.h>

#include <algorithm>

namespace zelk::platform {
namespace {

// Closes the handle at the end of the scope unless close() did.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() { (void)close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  bool close() {
    if (!valid()) return true;
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opened only to be asked about; folders need FILE_FLAG_BACKUP_SEMANTICS to be opened at all.
FileHandle open_to_ask(const Path& path) {
  return FileHandle(
      CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// ReadFile and WriteFile move at most a DWORD's worth at a time.
constexpr std::size_t largest_chunk = 1u << 30;

// WriteFile has no interrupted state of its own: a call that makes no progress is a failure.
bool write_all(HANDLE file, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, static_cast<DWORD>(std::min(size, largest_chunk)), &written, nullptr) || written == 0)
      return false;
    bytes += written;
    size -= written;
  }
  return true;
}

// Fills `bytes` up to `size`; false on an error. `got` is short only at the end of the file.
bool read_up_to(HANDLE file, unsigned char* bytes, std::size_t size, std::size_t& got) {
  got = 0;
  while (got < size) {
    DWORD read = 0;
    if (!ReadFile(file, bytes + got, static_cast<DWORD>(std::min(size - got, largest_chunk)), &read, nullptr))
      return false;
    if (read == 0) break;
    got += read;
  }
  return true;
}

// Creates the file (`disposition` CREATE_ALWAYS or CREATE_NEW), writes every byte, optionally
// flushes them to the disk, and closes it. The error of a failed creation is left for the caller.
bool write_and_close(const Path& file, DWORD share, DWORD disposition, const void* bytes, std::size_t size,
                     bool flush, bool& created) {
  FileHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
  created = handle.valid();
  if (!created) return false;
  bool ok = write_all(handle.get(), bytes, size) && (!flush || FlushFileBuffers(handle.get()));
  return handle.close() && ok;
}

}  // namespace

bool path_exists(const Path& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool create_folders(const Path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const Path parent = folder.parent_path();
  if (!parent.empty() && !(parent == folder) && !create_folders(parent)) return false;
  // Another process may have made it meanwhile.
  return CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::optional<std::uint64_t> size_of_file(const Path& file) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool read_exactly(const Path& file, unsigned char* bytes, std::size_t size) {
  const FileHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle.valid()) return false;
  std::size_t got = 0;
  if (!read_up_to(handle.get(), bytes, size, got) || got != size) return false;
  unsigned char more = 0;
  return read_up_to(handle.get(), &more, 1, got) && got == 0;
}

std::optional<std::string> read_file(const Path& file) {
  const FileHandle handle(
      CreateFileW(file.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return std::nullopt;
  std::string content;
  unsigned char buffer[65536];
  for (;;) {
    std::size_t got = 0;
    if (!read_up_to(handle.get(), buffer, sizeof buffer, got)) return std::nullopt;
    content.append(reinterpret_cast<const char*>(buffer), got);
    if (got < sizeof buffer) return content;
  }
}

bool write_file(const Path& file, std::string_view bytes, FileMode) {
  bool created = false;
  return write_and_close(file, share_all, CREATE_ALWAYS, bytes.data(), bytes.size(), false, created);
}

NewFileWrite write_new_file(const Path& file, const unsigned char* bytes, std::size_t size) {
  // CREATE_NEW and no sharing: nobody else can open it while it is written.
  bool created = false;
  if (write_and_close(file, 0, CREATE_NEW, bytes, size, true, created)) return NewFileWrite::written;
  if (!created) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFileWrite::exists : NewFileWrite::failed;
  }
  DeleteFileW(file.c_str());
  return NewFileWrite::failed;
}

bool replace_file(const Path& from, const Path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool sync_folder(const Path&) { return true; }

bool write_file_atomically(const Path& file, std::string_view bytes, FileMode) {
  if (!create_folders(file.parent_path())) return false;
  // Named for this process, so two programs writing one file never share the new one.
  const Path temp(file.native() + L"." + std::to_wstring(GetCurrentProcessId()) + L".new");
  bool created = false;
  if (write_and_close(temp, 0, CREATE_ALWAYS, bytes.data(), bytes.size(), true, created) && replace_file(temp, file))
    return true;
  if (created) DeleteFileW(temp.c_str());
  return false;
}

bool remove_file(const Path& file) {
  return DeleteFileW(file.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
}

bool same_file(const Path& a, const Path& b) {
  const FileHandle first = open_to_ask(a);
  const FileHandle second = open_to_ask(b);
  if (!first.valid() || !second.valid()) return false;
  BY_HANDLE_FILE_INFORMATION one, other;
  if (!GetFileInformationByHandle(first.get(), &one) || !GetFileInformationByHandle(second.get(), &other)) return false;
  return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
         one.nFileIndexLow == other.nFileIndexLow;
}

std::optional<Path> final_path(const Path& path) {
  // No access needed, only the name.
  const FileHandle file = open_to_ask(path);
  if (!file.valid()) return std::nullopt;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return Path(std::move(buffer));
    }
    buffer.resize(length + 1);
  }
}

}  // namespace zelk::platform
