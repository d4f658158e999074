#pragma once
// Which addresses belong to the service, and how a zelkvoice: link becomes the page URL.
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

// The service origin's derived texts, e.g. for "https://zelkvoice.app": home URL
// "https://zelkvoice.app/", bare origin "https://zelkvoice.app", www form "https://www.zelkvoice.app/".
struct ServiceOrigin {
  std::string home_url;
  std::string bare_origin;
  std::string www_form;

  // `origin` is scheme, "://", host and optional port, without a trailing "/".
  static ServiceOrigin from(std::string_view origin);
};

bool is_service_url(std::string_view url, const ServiceOrigin& origin);

inline constexpr std::size_t max_pairing_token_length = 140;
bool is_pairing_token_char(char c);

// No link: the home URL. A pairing link: the home URL, "#" and the token. Anything else: home URL.
std::string deep_link_to_page_url(std::optional<std::string_view> link,
                                  const ServiceOrigin& origin);

}  // namespace zelk
