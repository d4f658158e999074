#include "platform/files.h"

#include <windows.h>

#include <algorithm>

namespace zelk::platform {
namespace {

// Closes the handle at the end of the scope.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : handle_(handle) {}
  ~FileHandle() {
    if (valid()) CloseHandle(handle_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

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
  while (size > 0) {
    DWORD got = 0;
    if (!ReadFile(handle.get(), bytes, static_cast<DWORD>(std::min(size, largest_chunk)), &got, nullptr) || got == 0)
      return false;
    bytes += got;
    size -= got;
  }
  unsigned char more = 0;
  DWORD got = 0;
  return ReadFile(handle.get(), &more, 1, &got, nullptr) && got == 0;
}

bool write_file(const Path& file, std::string_view bytes) {
  const FileHandle handle(
      CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) return false;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min(bytes.size(), largest_chunk));
    if (!WriteFile(handle.get(), bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

std::optional<std::string> read_text_file(const Path& file) {
  const std::optional<std::uint64_t> size = size_of_file(file);
  if (!size) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(*size), '\0');
  if (!read_exactly(file, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size())) return std::nullopt;
  return bytes;
}

bool replace_file_content(const Path& file, std::string_view bytes) {
  const Path temporary(file.native() + L".new-content");
  if (!write_file(temporary, bytes)) {
    DeleteFileW(temporary.c_str());
    return false;
  }
  if (MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
  DeleteFileW(temporary.c_str());
  return false;
}

bool remove_file(const Path& file) {
  return DeleteFileW(file.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
}

bool remove_tree(const Path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  // A link (junction or symbolic) goes by itself; what it points at stays.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder / "*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        (void)remove_tree(folder / Path(name));
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    RemoveDirectoryW(folder.c_str());
  } else {
    DeleteFileW(folder.c_str());
  }
  return !path_exists(folder);
}

bool remove_empty_folder(const Path& folder) {
  // RemoveDirectoryW removes only an empty folder.
  return RemoveDirectoryW(folder.c_str()) || !path_exists(folder);
}

bool can_be_deleted(const Path& file) {
  const HANDLE handle = CreateFileW(file.c_str(), DELETE, share_all, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND;
  CloseHandle(handle);
  return true;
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

}  // namespace zelk::platform
