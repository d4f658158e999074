// The web view (ICoreWebView2 to ICoreWebView2_27): navigation with its NavigationStarting, the
// document scripts, ExecuteScript, the handlers of every event, and the playing of the events the
// test writes (see event_player.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "browser_process.h"
#include "com_object.h"
#include "handlers.h"
#include "names.h"
#include "settings.h"

namespace fake_webview2 {

class WebView : public ComObject<WebView, ICoreWebView2_27, ICoreWebView2_27Vtbl, WebViewNames> {
 public:
  static constexpr const IID* interface_ids[] = {
      &IID_IUnknown,         &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,
      &IID_ICoreWebView2_4,  &IID_ICoreWebView2_5,  &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,
      &IID_ICoreWebView2_8,  &IID_ICoreWebView2_9,  &IID_ICoreWebView2_10, &IID_ICoreWebView2_11,
      &IID_ICoreWebView2_12, &IID_ICoreWebView2_13, &IID_ICoreWebView2_14, &IID_ICoreWebView2_15,
      &IID_ICoreWebView2_16, &IID_ICoreWebView2_17, &IID_ICoreWebView2_18, &IID_ICoreWebView2_19,
      &IID_ICoreWebView2_20, &IID_ICoreWebView2_21, &IID_ICoreWebView2_22, &IID_ICoreWebView2_23,
      &IID_ICoreWebView2_24, &IID_ICoreWebView2_25, &IID_ICoreWebView2_26, &IID_ICoreWebView2_27};
  ~WebView();
  static void implement(ICoreWebView2_27Vtbl& table);
  // ZELK_FAKE_WEBVIEW2_OLD=1: a runtime without ICoreWebView2_4 and everything newer.
  static bool refuses(REFIID iid);

  // Each calls the handlers the host registered, then logs the outcome line.
  // A cancelled navigation completes at once, failed with OPERATION_CANCELED; true when it was not.
  bool play_navigation_starting(const std::wstring& uri, BOOL user_initiated);
  // Refused (and logged so) when `source` is not the current top-level document.
  void play_web_message(const std::wstring& source, const std::optional<std::wstring>& text, const std::wstring& json);
  void play_new_window(const std::wstring& uri, BOOL user_initiated);
  void play_permission(const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind);
  void play_navigation_completed(BOOL success, COREWEBVIEW2_WEB_ERROR_STATUS status, UINT64 navigation_id);
  // `navigation`: the top-level navigation turned into the download; it then completes, failed
  // with CONNECTION_ABORTED.
  void play_download_starting(const std::wstring& uri, bool navigation);
  void play_basic_authentication(const std::wstring& uri);
  // `navigation`: the top-level navigation met the error; it completes first, failed with
  // CERTIFICATE_IS_INVALID. Otherwise a sub-resource's, which completes nothing.
  void play_certificate_error(const std::wstring& uri, bool navigation);
  void play_script_dialog(const std::wstring& uri, COREWEBVIEW2_SCRIPT_DIALOG_KIND kind);
  void play_external_scheme(const std::wstring& uri);
  void play_process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind);

  EventHandlers handlers;
  Ref<ICoreWebView2Settings9> settings = Ref<ICoreWebView2Settings9>::adopt((new Settings)->com());
  std::wstring source = L"about:blank";
  UINT64 last_navigation_id = 0;
  int last_script_id = 0;
  std::shared_ptr<BrowserProcess> process;  // set by the controller
  bool closed = false;
};

// NavigateToString's limit: 2 MB of UTF-16.
inline constexpr size_t max_html_bytes = 2 * 1024 * 1024;

// True when `target` is the same document as `current` with another fragment: the engine scrolls
// instead of navigating and raises no NavigationStarting.
bool is_fragment_navigation(const std::wstring& current, const std::wstring& target);

}  // namespace fake_webview2
