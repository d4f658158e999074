// Sizes, exact reads and one file under two names: the updater checks its files with these.
#include "platform/files.h"

#include "platform/windows/file_handle.h"

namespace zelk::platform {

// Asks by name without opening the file; a folder gives nothing, just as a missing path does.
std::optional<std::uint64_t> size_of_file(const Path& file) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return std::nullopt;
  // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. The cast must come
  // before the shift, which would otherwise exceed a DWORD.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool read_exactly(const Path& file, unsigned char* bytes, std::size_t size) {
  // Without FILE_SHARE_WRITE nobody can open the file for writing during the read, and the open
  // fails if someone already has.
  const FileHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!handle.valid()) return false;
  std::size_t got = 0;
  if (!read_up_to(handle.get(), bytes, size, got) || got != size) return false;
  // Tries for one byte past the expected size: getting it means the file is longer, and the check
  // fails.
  unsigned char more = 0;
  return read_up_to(handle.get(), &more, 1, got) && got == 0;
}

// Both handles stay open until the comparison is done, so neither file's index can be given to
// another file meanwhile.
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
