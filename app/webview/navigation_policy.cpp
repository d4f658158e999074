/*
 * Decides from addresses what a page may do: is_service_url is the shared test behind navigation,
 * login prompts, downloads, the microphone and script dialogs. The functions keep no state, so
 * each answer follows from the arguments. Addresses that leave the app go to the caller's
 * open_external, and external_launch_for turns an address into a program and its argument.
 */
#include "app/webview/navigation_policy.h"

namespace zelk {

// Must change together with is_service_url: there home_url and www_form match as prefixes,
// bare_origin as a whole.
platform::AddressScope service_scope(const ServiceOrigin& origin) {
  // The service-URL test's three rules.
  return {{origin.home_url, origin.www_form}, {origin.bare_origin}};
}

NavigationDecision filter_navigation(std::string_view url, const OpenExternal& open_external,
                                     const ServiceOrigin& origin) {
  if (is_service_url(url, origin)) return NavigationDecision::allow;
  open_external(std::string(url));
  return NavigationDecision::cancel;
}

bool should_offer_login(std::string_view server_url, const ServiceOrigin& origin) {
  return is_service_url(server_url, origin);
}

void handle_download(std::string_view url, std::string_view document_url, const OpenExternal& open_external,
                     const ServiceOrigin& origin) {
  // open_external itself drops anything that is not https or http.
  const std::string_view asked_by = document_url.empty() ? url : document_url;
  if (is_service_url(asked_by, origin)) open_external(std::string(url));
}

bool should_allow_permission(PermissionKind kind, std::string_view requesting_url, const ServiceOrigin& origin) {
  return kind == PermissionKind::microphone && is_service_url(requesting_url, origin);
}

bool may_show_script_dialog(std::string_view frame_url, const ServiceOrigin& origin) {
  return is_service_url(frame_url, origin);
}

std::optional<ExternalLaunch> external_launch_for(std::string_view url, std::string_view browser_launcher) {
  if (!url.starts_with("https://") && !url.starts_with("http://")) return std::nullopt;
  return ExternalLaunch{std::string(browser_launcher), {std::string(url)}};
}

}  // namespace zelk
