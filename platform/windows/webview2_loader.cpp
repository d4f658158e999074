#include "platform/windows/webview2_loader.h"

#include <string>

#include "platform/windows/program_file.h"

namespace zelk::platform {
namespace {

constexpr wchar_t loader_file_name[] = L"WebView2Loader.dll";

CreateEnvironmentWithOptions load_factory() {
  const std::wstring program = program_file_name();
  const std::wstring::size_type separator = program.find_last_of(L"\\/");
  if (separator == std::wstring::npos) return nullptr;
  // A full path: the DLL beside the program and no other; what it imports is looked for in its
  // folder first, as for a DLL loaded with the program.
  const std::wstring path = program.substr(0, separator + 1) + loader_file_name;
  HMODULE loader = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (loader == nullptr) return nullptr;
  return reinterpret_cast<CreateEnvironmentWithOptions>(
      reinterpret_cast<void*>(GetProcAddress(loader, "CreateCoreWebView2EnvironmentWithOptions")));
}

}  // namespace

CreateEnvironmentWithOptions webview2_environment_factory() {
  static const CreateEnvironmentWithOptions factory = load_factory();
  return factory;
}

}  // namespace zelk::platform
