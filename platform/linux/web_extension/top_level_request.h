#pragma once
// Which requests of a web page belong to its top-level document. The web process names the page's
// address (webkit_web_page_get_uri) as soon as the top-level document starts loading, and again at
// each of its redirects, but does not say which frame a request is for: a request is the
// top-level document's own when it asks for that address, or is the redirect of a request that did.
#include <optional>
#include <string_view>

#include "platform/address_scope.h"

namespace zelk::platform {

inline std::string_view without_fragment(std::string_view url) { return url.substr(0, url.find('#')); }

// `redirected_from`: the address whose answer redirected to this request, if it is a redirect.
inline bool is_top_level_document_request(std::string_view request_url, std::optional<std::string_view> redirected_from,
                                          std::string_view page_url) {
  if (page_url.empty()) return false;
  const std::string_view page = without_fragment(page_url);
  if (without_fragment(request_url) == page) return true;
  return redirected_from && without_fragment(*redirected_from) == page;
}

// Whether the service asked for a top-level request: a service address redirected to it (its
// server chose where it goes), or, when it is no redirect, its referrer is a service address. The
// engine writes the referrer: a frame sends its own document's (or its origin), a blank or srcdoc
// child its creator's or none, so no frame can send the service's.
inline bool asked_by_service(std::optional<std::string_view> referrer, std::optional<std::string_view> redirected_from,
                             const AddressScope& service) {
  if (redirected_from) return service.contains(*redirected_from);
  return referrer && service.contains(*referrer);
}

}  // namespace zelk::platform
