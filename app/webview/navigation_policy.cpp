/*
 * Answers the web view's questions about navigation, downloads, logins, permissions and dialogs,
 * mostly by testing whether an address belongs to the service. Navigations and downloads that
 * leave the app must also pass the http or https test and the shared ExternalOpenLimit before the
 * browser is opened.
 */
#include "app/webview/navigation_policy.h"

namespace zelk {

platform::AddressScope service_scope(const ServiceOrigin& origin) {
  // The service-URL test's three rules.
  return {{origin.home_url, origin.www_form}, {origin.bare_origin}};
}

NavigationDecision filter_navigation(std::string_view url, const Initiator& initiator, ExternalOpenLimit& limit,
                                     const OpenExternal& open_external, const ServiceOrigin& origin) {
  if (is_service_url(url, origin)) return NavigationDecision::allow;
  // The scheme is tested first because an admitted request uses up the interval even if nothing
  // opens afterwards.
  if (opens_in_browser(url) && limit.admit(initiator)) open_external(std::string(url));
  return NavigationDecision::cancel;
}

bool should_offer_login(std::string_view server_url, const ServiceOrigin& origin) {
  return is_service_url(server_url, origin);
}

void handle_download(std::string_view url, std::string_view document_url, ExternalOpenLimit& limit,
                     const OpenExternal& open_external, const ServiceOrigin& origin) {
  const std::string_view asked_by = document_url.empty() ? url : document_url;
  if (!is_service_url(asked_by, origin) || !opens_in_browser(url)) return;
  // Passed as the service's request, it needs no click, so only the interval can refuse it.
  if (limit.admit(Initiator{Requester::service})) open_external(std::string(url));
}

bool should_allow_permission(PermissionKind kind, std::string_view requesting_url, const ServiceOrigin& origin) {
  // Other permission kinds give false even for the service.
  return kind == PermissionKind::microphone && is_service_url(requesting_url, origin);
}

bool may_show_script_dialog(std::string_view frame_url, const ServiceOrigin& origin) {
  return is_service_url(frame_url, origin);
}

bool may_print(std::string_view frame_url, const ServiceOrigin& origin) { return is_service_url(frame_url, origin); }

bool opens_in_browser(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

std::optional<ExternalLaunch> external_launch_for(std::string_view url, std::string_view browser_launcher) {
  // The prefix test also ensures that the launcher's argument never starts with a dash and reads
  // as an option.
  if (!opens_in_browser(url)) return std::nullopt;
  return ExternalLaunch{std::string(browser_launcher), {std::string(url)}};
}

}  // namespace zelk
