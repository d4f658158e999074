#pragma once
// The parts of a web address that say who serves it, read the way a browser's origin is: the
// scheme, and the host with its port, without user information, path, query or fragment.
#include <string>
#include <string_view>

namespace zelk::platform {

// "https://user@host:8443/path?q#f" -> "host:8443": what lies between "://" and the first "/", "?"
// or "#", after the last "@". Empty when the address has no "://".
inline std::string_view url_authority_host_port(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

// "https://user@host:8443/path" -> "https://host:8443"; empty when there is no "://" or no host.
inline std::string url_origin(std::string_view url) {
  const std::string_view host_port = url_authority_host_port(url);
  if (host_port.empty()) return {};
  return std::string(url.substr(0, url.find("://") + 3)) + std::string(host_port);
}

// The host alone: "host" of "https://host:8443/"; a bracketed IPv6 address keeps its brackets.
inline std::string_view url_host(std::string_view url) {
  const std::string_view host_port = url_authority_host_port(url);
  const std::size_t bracket = host_port.rfind(']');
  const std::size_t colon = host_port.rfind(':');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) return host_port;
  return host_port.substr(0, colon);
}

}  // namespace zelk::platform
