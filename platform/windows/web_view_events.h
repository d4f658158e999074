#pragma once
// WebView2's events, each turned into one of the builder's callbacks. The handlers copy what they
// call, so they stay valid for as long as WebView2 keeps them; the registrations end with this
// object.
#include <WebView2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/web_view.h"
#include "platform/windows/com_handler.h"

namespace zelk::platform {

class WebViewEvents {
 public:
  explicit WebViewEvents(ComPtr<ICoreWebView2> web_view);
  ~WebViewEvents();
  WebViewEvents(const WebViewEvents&) = delete;
  WebViewEvents& operator=(const WebViewEvents&) = delete;

  // NavigationStarting: cancelled where `filter` says so.
  HRESULT add_navigation_filter(std::function<NavigationDecision(const std::string& url)> filter);
  // NewWindowRequested: always handled with no window; `on_new_window` runs on a short-lived
  // thread of its own, so a slow process start never holds up the page.
  HRESULT add_new_window_handler(std::function<void(const std::string& url)> on_new_window);
  // WebMessageReceived: texts only, with the address of the document that posted them.
  HRESULT add_message_handler(std::function<void(const std::string& text, const std::string& sender_url)> on_message);
  // PermissionRequested: allowed where `decide` says so, otherwise left to WebView2.
  HRESULT add_permission_handler(std::function<bool(PermissionKind kind, const std::string& page_url)> decide);
  // NavigationCompleted: the failed loads of the navigations the filter let through (the latest
  // one only; an earlier one that a newer navigation cut short is not the page's failure).
  HRESULT add_load_failure_handler(std::function<void(const std::string& url, LoadFailure failure)> on_failed);

 private:
  using Remove = HRESULT (STDMETHODCALLTYPE ICoreWebView2::*)(EventRegistrationToken);
  HRESULT keep(HRESULT added, Remove remove, EventRegistrationToken token);

  // The latest navigation the filter allowed, which a failed completion is matched against.
  // Its id is unknown where WebView2 could not tell it; every completion then counts.
  struct AllowedNavigation {
    std::optional<UINT64> id;
    std::string url;
  };

  ComPtr<ICoreWebView2> web_view_;
  std::shared_ptr<AllowedNavigation> allowed_ = std::make_shared<AllowedNavigation>();
  std::vector<std::pair<Remove, EventRegistrationToken>> registrations_;
};

// How a failed top-level load is reported.
LoadFailure load_failure_for(COREWEBVIEW2_WEB_ERROR_STATUS status);

}  // namespace zelk::platform
