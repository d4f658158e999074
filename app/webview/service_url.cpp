#include "app/webview/service_url.h"

namespace zelk {

ServiceOrigin ServiceOrigin::from(std::string_view origin) {
  ServiceOrigin out;
  out.bare_origin = std::string(origin);
  out.home_url = out.bare_origin + "/";
  const std::size_t scheme_end = origin.find("://");
  if (scheme_end == std::string_view::npos) {
    // Must not stay empty: an empty prefix matches any address, and is_service_url would accept
    // everything.
    out.www_form = out.home_url;
  } else {
    out.www_form =
        std::string(origin.substr(0, scheme_end + 3)) + "www." + std::string(origin.substr(scheme_end + 3)) + "/";
  }
  return out;
}

bool is_service_url(std::string_view url, const ServiceOrigin& origin) {
  return url.starts_with(origin.home_url) || url == origin.bare_origin || url.starts_with(origin.www_form);
}

bool is_pairing_token_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '@';
}

std::string deep_link_to_page_url(std::optional<std::string_view> link, const ServiceOrigin& origin) {
  if (!link) return origin.home_url;
  std::string_view rest = *link;
  constexpr std::string_view scheme = "zelkvoice:";
  while (rest.starts_with(scheme)) rest.remove_prefix(scheme.size());
  while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  constexpr std::string_view pairing_prefix = "pair/";
  if (!rest.starts_with(pairing_prefix)) return origin.home_url;
  rest.remove_prefix(pairing_prefix.size());
  std::size_t length = 0;
  while (length < rest.size() && length < max_pairing_token_length && is_pairing_token_char(rest[length])) ++length;
  if (length == 0) return origin.home_url;
  return origin.home_url + "#" + std::string(rest.substr(0, length));
}

}  // namespace zelk
