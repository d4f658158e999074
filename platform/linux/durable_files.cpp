// Writes whose result survives a power loss or is never seen half done.
#include "platform/files.h"

#include "platform/linux/file_descriptor.h"

namespace zelk::platform {

// Reports written only after the bytes are flushed and the descriptor is closed, so the caller can
// rename the file over another one afterwards.
NewFileWrite write_new_file(const Path& file, const unsigned char* bytes, std::size_t size) {
  // O_EXCL with O_CREAT also refuses a symbolic link under the name, wherever it points.
  Descriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_bits(FileMode::program)));
  // Nothing runs between open and this test, so errno is still the one open set.
  if (!fd.valid()) return errno == EEXIST ? NewFileWrite::exists : NewFileWrite::failed;
  bool ok = write_all(fd.get(), bytes, size) && ::fsync(fd.get()) == 0;
  ok = fd.close() && ok;
  if (ok) return NewFileWrite::written;
  ::unlink(file.c_str());
  return NewFileWrite::failed;
}

// Works only within one file system; the new name is durable only once sync_folder has run on the
// folder.
bool replace_file(const Path& from, const Path& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

// A rename changes the folder's entries, which an fsync of the file itself does not cover.
bool sync_folder(const Path& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return false;
  const bool synced = ::fsync(fd.get()) == 0;
  return fd.close() && synced;
}

bool write_file_atomically(const Path& file, std::string_view bytes, FileMode mode) {
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
  Descriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd.valid()) return false;
  // mkostemp creates the file with mode 0600; fchmod sets the wanted bits regardless of the umask,
  // before the fsync, so that they are flushed too.
  bool ok = write_all(fd.get(), bytes.data(), bytes.size()) && ::fchmod(fd.get(), mode_bits(mode)) == 0 &&
            ::fsync(fd.get()) == 0;
  ok = fd.close() && ok;
  ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace zelk::platform
