/*
 * Finds the WebView2 entry point at run time, builds the options object handed to it and keeps
 * window messages moving while an asynchronous creation runs. The entry point is looked up once
 * and then served from a static. The options object answers COM calls with strings of its own,
 * copying them out into COM task memory and in from the caller's. The pump sets thread messages
 * aside while it waits and posts them back before it returns.
 */
#include "platform/windows/web_view_environment.h"

#include <cstring>
#include <vector>

#include "platform/windows/program_file.h"

namespace zelk::platform {
namespace {

constexpr wchar_t loader_file_name[] = L"WebView2Loader.dll";

// Null tells the caller that there is no loader. The module handle is never freed, because the
// returned pointer is valid only while the DLL stays loaded.
CreateEnvironmentWithOptions load_factory() {
  const std::wstring program = program_file_name();
  // For "C:\App\x.exe" the last separator is at index 6, so the first 7 characters, "C:\App\", are
  // kept and the DLL's name follows. Without a separator there is no folder to name, and a bare
  // file name would start a search of other folders.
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

// Keeps the order in which the messages were held. WM_QUIT goes through PostQuitMessage, which
// sets the thread's quit state with the exit code carried in wParam.
void post_again(const std::vector<MSG>& held) {
  for (const MSG& message : held) {
    if (message.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(message.wParam));
    } else {
      PostThreadMessageW(GetCurrentThreadId(), message.message, message.wParam, message.lParam);
    }
  }
}

HRESULT copy_out(const std::wstring& text, LPWSTR* value) {
  if (value == nullptr) return E_POINTER;
  // Counts the terminator: "de" takes (2 + 1) * 2 = 6 bytes. The caller owns the block and frees
  // it with CoTaskMemFree.
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *value = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*value == nullptr) return E_OUTOFMEMORY;
  std::memcpy(*value, text.c_str(), bytes);
  return S_OK;
}

HRESULT copy_in(LPCWSTR value, std::wstring& text) {
  text = value == nullptr ? L"" : value;
  return S_OK;
}

class EnvironmentOptions final : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions> {
 public:
  EnvironmentOptions(std::wstring browser_arguments, std::wstring language)
      : ComObject(IID_ICoreWebView2EnvironmentOptions),
        browser_arguments_(std::move(browser_arguments)),
        language_(std::move(language)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return copy_out(browser_arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    return copy_in(value, browser_arguments_);
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return copy_out(language_, value); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return copy_in(value, language_); }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return copy_out(target_version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    return copy_in(value, target_version_);
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    if (allow == nullptr) return E_POINTER;
    *allow = single_sign_on_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
    single_sign_on_ = allow;
    return S_OK;
  }

 private:
  std::wstring browser_arguments_;
  std::wstring language_;
  std::wstring target_version_ = minimum_runtime_version;
  BOOL single_sign_on_ = FALSE;
};

}  // namespace

CreateEnvironmentWithOptions webview2_environment_factory() {
  // A null result is kept as well, so a DLL that appears later is not noticed until the program
  // restarts.
  static const CreateEnvironmentWithOptions factory = load_factory();
  return factory;
}

bool pump_messages_until(const std::function<bool()>& done) {
  // Posting a thread message back inside the loop would make GetMessageW return it at once, again
  // and again; so they wait here until the loop is over.
  std::vector<MSG> held;
  bool queue_works = true;
  // The condition is tested before each wait, and GetMessageW blocks, so whatever makes it true
  // must arrive through a message on this thread.
  while (!done()) {
    MSG message;
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // Leaves the loop but not the function: the messages held so far are still posted back.
    if (got == -1) {
      queue_works = false;
      break;
    }
    // GetMessageW gives 0 for WM_QUIT; it and every other message without a window wait for the loop.
    if (got == 0 || message.hwnd == nullptr) {
      held.push_back(message);
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  post_again(held);
  return queue_works;
}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments,
                                                                 std::wstring language) {
  return ComPtr<ICoreWebView2EnvironmentOptions>::adopt(
      new EnvironmentOptions(std::move(browser_arguments), std::move(language)));
}

std::wstring user_interface_language() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  const LCID locale = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
  // The flag lets a language without a region keep its neutral name: 0x0407 gives "de-DE", 0x0007
  // gives "de".
  if (LCIDToLocaleName(locale, name, LOCALE_NAME_MAX_LENGTH, LOCALE_ALLOW_NEUTRAL_NAMES) == 0) return {};
  return name;
}

}  // namespace zelk::platform
