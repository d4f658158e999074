// The two exports of WebView2Loader.dll the app calls, with the real loader's names (see the .def
// file): the environment is made later on the calling (UI) thread, or fails with E_FAIL when
// ZELK_FAKE_WEBVIEW2_FAIL is "environment".
#include "environment.h"
#include "json.h"
#include "ui_thread.h"

namespace fake_webview2 {

LPWSTR task_string(const std::wstring& text) {
  const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), bytes);
  return copy;
}

namespace {

// An option the app set, read through the options object's own interface; null when unset.
std::string option_json(ICoreWebView2EnvironmentOptions* options,
                        HRESULT(STDMETHODCALLTYPE* ICoreWebView2EnvironmentOptionsVtbl::*getter)(
                            ICoreWebView2EnvironmentOptions*, LPWSTR*)) {
  if (options == nullptr) return json_null;
  LPWSTR value = nullptr;
  if (FAILED((options->lpVtbl->*getter)(options, &value))) return json_null;
  std::string json = json_string(value);
  CoTaskMemFree(value);
  return json;
}

}  // namespace
}  // namespace fake_webview2

using namespace fake_webview2;

STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browser_folder, PCWSTR user_data_folder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  log_line("{\"call\":\"CreateCoreWebView2EnvironmentWithOptions\",\"args\":[" + json_string(browser_folder) + "," +
           json_string(user_data_folder) + "," +
           option_json(options, &ICoreWebView2EnvironmentOptionsVtbl::get_AdditionalBrowserArguments) + "," +
           option_json(options, &ICoreWebView2EnvironmentOptionsVtbl::get_Language) + "]}");
  if (handler == nullptr) return E_POINTER;
  const bool fails = creation_fails(L"environment");
  post_to_ui_thread([held = Ref(handler), fails, folder = std::wstring(user_data_folder ? user_data_folder : L"")] {
    if (fails) {
      held->lpVtbl->Invoke(held.get(), E_FAIL, nullptr);
      return;
    }
    const auto environment = Ref<ICoreWebView2Environment14>::adopt((new Environment(folder))->com());
    held->lpVtbl->Invoke(held.get(), S_OK, reinterpret_cast<ICoreWebView2Environment*>(environment.get()));
  });
  return S_OK;
}

STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder, LPWSTR* version) {
  log_line("{\"call\":\"GetAvailableCoreWebView2BrowserVersionString\",\"args\":[" + json_string(browser_folder) + "]}");
  if (version == nullptr) return E_POINTER;
  *version = task_string(browser_version);
  return *version == nullptr ? E_OUTOFMEMORY : S_OK;
}
