#include "app/webview/navigation_policy.h"

namespace zelk {

NavigationDecision filter_navigation(std::string_view url, const OpenExternal& open_external,
                                     const ServiceOrigin& origin) {
  if (is_service_url(url, origin)) return NavigationDecision::allow;
  if (url.starts_with("about:") || url.starts_with("data:")) return NavigationDecision::allow;
  open_external(std::string(url));
  return NavigationDecision::cancel;
}

void handle_new_window(std::string_view url, const OpenExternal& open_external) { open_external(std::string(url)); }

bool should_allow_permission(PermissionKind kind, std::string_view page_url, const ServiceOrigin& origin) {
  return kind == PermissionKind::microphone && is_service_url(page_url, origin);
}

std::optional<ExternalLaunch> external_launch_for(std::string_view url, std::string_view browser_launcher) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return std::nullopt;
  return ExternalLaunch{std::string(browser_launcher), {std::string(url)}};
}

}  // namespace zelk
