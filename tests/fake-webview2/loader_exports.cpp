// The two exports of WebView2Loader.dll the app calls, with the real loader's names (see the .def
// file): the environment is made later on the calling (UI) thread. ZELK_FAKE_WEBVIEW2_FAIL picks
// a failure: "environment" completes with E_FAIL, "access_denied" with E_ACCESSDENIED (a user
// data folder that cannot be made), "no_runtime" fails both exports at once with
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), as the real loader does without a runtime, and never
// calls the handler.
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
  if (creation_fails(L"no_runtime")) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  const HRESULT failure = creation_fails(L"environment")     ? E_FAIL
                          : creation_fails(L"access_denied") ? E_ACCESSDENIED
                                                             : S_OK;
  post_to_ui_thread([held = Ref(handler), failure, folder = std::wstring(user_data_folder ? user_data_folder : L"")] {
    if (FAILED(failure)) {
      held->lpVtbl->Invoke(held.get(), failure, nullptr);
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
  if (creation_fails(L"no_runtime")) {
    *version = nullptr;
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  *version = task_string(browser_version);
  return *version == nullptr ? E_OUTOFMEMORY : S_OK;
}
