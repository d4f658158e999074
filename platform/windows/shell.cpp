/*
 * Asks the Windows shell for the user's programs and desktop folders, reads the target of a
 * shortcut, and announces changed file associations. Lookups that fail come back as an empty
 * optional, without the HRESULT.
 */
#include "platform/shell.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/windows/wide.h"

namespace zelk::platform {
namespace {

// The shell allocates `path` and the caller must free it whether or not the call succeeded;
// CoTaskMemFree accepts null.
std::optional<Path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
  std::optional<Path> folder;
  if (SUCCEEDED(result) && path != nullptr) folder = Path(std::wstring(path));
  CoTaskMemFree(path);
  return folder;
}

template <typename Interface>
class ComPointer {
 public:
  ComPointer() = default;
  ~ComPointer() {
    if (pointer_) pointer_->Release();
  }
  ComPointer(const ComPointer&) = delete;
  ComPointer& operator=(const ComPointer&) = delete;
  // Gives out the raw slot without releasing what it holds, so it is meant for an empty pointer.
  Interface** put() { return &pointer_; }
  Interface* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

 private:
  Interface* pointer_ = nullptr;
};

}  // namespace

std::optional<Path> user_programs_folder() { return known_folder(FOLDERID_Programs); }
std::optional<Path> user_desktop_folder() { return known_folder(FOLDERID_Desktop); }

std::optional<std::string> shell_link_target(const Path& link) {
  // The thread may have COM already (S_FALSE), or in another apartment mode: either serves here.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::optional<std::string> target;
  {
    // The inner scope releases both interfaces before CoUninitialize below; releasing them
    // afterwards would call into COM already shut down.
    ComPointer<IShellLinkW> shell_link;
    ComPointer<IPersistFile> file;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(shell_link.put()))) &&
        SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.put()))) &&
        SUCCEEDED(file->Load(link.c_str(), STGM_READ))) {
      wchar_t path[MAX_PATH * 4] = {};
      // GetPath can succeed with an empty path when the link names no file, hence the second
      // check. SLGP_RAWPATH leaves environment variables such as %windir% unexpanded.
      if (SUCCEEDED(shell_link->GetPath(path, static_cast<int>(std::size(path)), nullptr, SLGP_RAWPATH)) &&
          path[0] != L'\0') {
        target = from_wide(path);
      }
    }
  }
  // S_FALSE counts as success and needs its balancing call; a refused apartment mode is a failure
  // and must not be balanced.
  if (SUCCEEDED(com)) CoUninitialize();
  return target;
}

void notify_associations_changed() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

}  // namespace zelk::platform
