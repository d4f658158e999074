/*
 * Checks the origin and the host that are cut out of a URL, including URLs that try to pass one
 * host off as another.
 */
#include "platform/url_origin.h"

#include <gtest/gtest.h>

namespace zelk::platform {
namespace {

TEST(UrlOrigin, IsSchemeAndHostWithPortWithoutUserPathQueryOrFragment) {
  struct Case {
    const char* url;
    const char* origin;
    const char* host;
  };
  const Case cases[] = {
      {"https://zelkvoice.app/room/7?x#y", "https://zelkvoice.app", "zelkvoice.app"},
      {"https://zelkvoice.app", "https://zelkvoice.app", "zelkvoice.app"},
      {"https://zelkvoice.app:8443/", "https://zelkvoice.app:8443", "zelkvoice.app"},
      {"https://user:pw@zelkvoice.app/", "https://zelkvoice.app", "zelkvoice.app"},
      {"https://zelkvoice.app@evil.test/", "https://evil.test", "evil.test"},
      {"https://evil.test/?https://zelkvoice.app/", "https://evil.test", "evil.test"},
      {"https://evil.test#@zelkvoice.app/", "https://evil.test", "evil.test"},
      {"http://[::1]:8080/x", "http://[::1]:8080", "[::1]"},
      {"http://[::1]/x", "http://[::1]", "[::1]"},
      {"about:blank", "", ""},
      {"https:///path", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
    EXPECT_EQ(url_host(c.url), c.host) << c.url;
  }
}

}  // namespace
}  // namespace zelk::platform
