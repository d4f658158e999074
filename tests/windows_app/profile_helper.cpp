// Puts things into a Windows profile that the uninstall tests need and Wine cannot make otherwise:
//
//   zelk_profile_helper.exe shortcut LINK TARGET   makes the shell link LINK pointing at TARGET
//   zelk_profile_helper.exe folders                prints {"programs":"...","desktop":"..."}
//   zelk_profile_helper.exe hold FILE UNTIL        opens FILE without sharing it for deletion,
//                                                  prints {"held":true} and keeps it open until
//                                                  the file UNTIL exists
//
// Exit code 0 when it did what was asked; 1 otherwise; 2 for a wrong command line.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "tests/fake-webview2/json.h"
#include "tests/wine/print_line.h"

namespace {

using zelk::test::print_line;

bool make_shortcut(const wchar_t* link, const wchar_t* target) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return false;
  IShellLinkW* shell_link = nullptr;
  IPersistFile* file = nullptr;
  bool saved = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                          reinterpret_cast<void**>(&shell_link))) &&
               SUCCEEDED(shell_link->SetPath(target)) &&
               SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
               SUCCEEDED(file->Save(link, TRUE));
  if (file) file->Release();
  if (shell_link) shell_link->Release();
  CoUninitialize();
  return saved;
}

std::string folder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string text;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path))) text = fake_webview2::utf8(path);
  CoTaskMemFree(path);
  return text;
}

int hold(const wchar_t* file, const wchar_t* until) {
  const HANDLE handle =
      CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    print_line(R"({"held":false})");
    return 1;
  }
  print_line(R"({"held":true})");
  while (GetFileAttributesW(until) == INVALID_FILE_ATTRIBUTES) Sleep(50);
  CloseHandle(handle);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"shortcut" && argc == 4) return make_shortcut(argv[2], argv[3]) ? 0 : 1;
  if (verb == L"folders" && argc == 2) {
    print_line("{\"programs\":" + fake_webview2::json_string(folder(FOLDERID_Programs)) +
               ",\"desktop\":" + fake_webview2::json_string(folder(FOLDERID_Desktop)) + "}");
    return 0;
  }
  if (verb == L"hold" && argc == 4) return hold(argv[2], argv[3]);
  return 2;
}
