#include "app/webview/navigation_policy.h"

namespace zelk {

platform::AddressScope in_app_scope(const ServiceOrigin& origin) {
  // The service-URL test's three rules, then the in-place prefixes.
  return {{origin.home_url, origin.www_form, "about:", "data:"}, {origin.bare_origin}};
}

NavigationDecision filter_navigation(std::string_view url, const OpenExternal& open_external,
                                     const ServiceOrigin& origin) {
  if (in_app_scope(origin).contains(url)) return NavigationDecision::allow;
  open_external(std::string(url));
  return NavigationDecision::cancel;
}

bool should_offer_login(std::string_view server_url, const ServiceOrigin& origin) {
  return is_service_url(server_url, origin);
}

void handle_download(std::string_view url, std::string_view document_url, const OpenExternal& open_external,
                     const ServiceOrigin& origin) {
  // open_external itself drops anything that is not https or http.
  if (is_service_url(document_url, origin)) open_external(std::string(url));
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
