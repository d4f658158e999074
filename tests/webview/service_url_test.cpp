/*
 * Checks the text rules that decide which URLs belong to the service and how an app link becomes
 * one. One origin yields the forms that URLs are compared with. The comparison works on the text
 * as it stands, so other spellings of the same address, such as an upper-case host or an explicit
 * port 443, are refused. Each link in the table ends at the home URL, alone or with the token as
 * its fragment.
 */
#include "app/webview/service_url.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

const ServiceOrigin origin = ServiceOrigin::from("https://zelkvoice.app");

TEST(ServiceOrigin, DerivesTheThreeForms) {
  EXPECT_EQ(origin.home_url, "https://zelkvoice.app/");
  EXPECT_EQ(origin.bare_origin, "https://zelkvoice.app");
  EXPECT_EQ(origin.www_form, "https://www.zelkvoice.app/");
  const ServiceOrigin local = ServiceOrigin::from("http://127.0.0.1:8080");
  EXPECT_EQ(local.home_url, "http://127.0.0.1:8080/");
  EXPECT_EQ(local.www_form, "http://www.127.0.0.1:8080/");
}

TEST(IsServiceUrl, AcceptsOnlyTheServicesOwnAddresses) {
  const std::pair<const char*, bool> cases[] = {
      {"https://zelkvoice.app/", true},
      {"https://zelkvoice.app/#token", true},
      {"https://zelkvoice.app/room?x=1", true},
      {"https://zelkvoice.app", true},
      {"https://www.zelkvoice.app/", true},
      {"https://www.zelkvoice.app/page", true},
      {"https://www.zelkvoice.app", false},  // www form without its path
      {"http://zelkvoice.app/", false},
      {"https://ZELKVOICE.APP/", false},
      {"https://zelkvoice.app:443/", false},
      {"https://user@zelkvoice.app/", false},
      {"https://zelkvoice.app.evil.example/", false},
      {"https://zelkvoice.app@evil.example/", false},
      {"https://zelkvoice.apps/", false},
      {"https://cdn.zelkvoice.app/", false},
      {"https://zelkvoice.app#x", false},
      {" https://zelkvoice.app/", false},
      {"", false},
      {"about:blank", false},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(is_service_url(url, origin), expected) << url;
}

TEST(DeepLinkToPageUrl, TurnsPairingLinksIntoThePageUrl) {
  const std::string t140(140, 'x');
  // The token is the leading run of accepted characters and ends at the first other one: "ab_c"
  // gives "ab", and "_abc" gives nothing and so the home page. Percent signs are not decoded, and
  // a token of 150 characters is cut to its first 140.
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, "https://zelkvoice.app/"},
      {"zelkvoice:", "https://zelkvoice.app/"},
      {"zelkvoice://open", "https://zelkvoice.app/"},
      {"zelkvoice://pair/", "https://zelkvoice.app/"},
      {"zelkvoice:pair/", "https://zelkvoice.app/"},
      {"zelkvoice://Pair/abc", "https://zelkvoice.app/"},
      {"zelkvoice://pair/abc", "https://zelkvoice.app/#abc"},
      {"zelkvoice:///pair/Ab-9.x@y/rest/of/it", "https://zelkvoice.app/#Ab-9.x@y"},
      {"zelkvoice:zelkvoice://pair/abc/x", "https://zelkvoice.app/#abc"},
      {"zelkvoice:pair/abc", "https://zelkvoice.app/#abc"},
      {"zelkvoice://pair/abc?x=1", "https://zelkvoice.app/#abc"},
      {"zelkvoice://pair/_abc", "https://zelkvoice.app/"},
      {"zelkvoice://pair/ab_c", "https://zelkvoice.app/#ab"},
      {"zelkvoice://pair/ab%20c", "https://zelkvoice.app/#ab"},
      {"zelkvoice://pair/ab+c", "https://zelkvoice.app/#ab"},
      {"zelkvoice://pair/äb", "https://zelkvoice.app/"},
      {"zelkvoice://pair/" + t140 + "yyyyyyyyyy", "https://zelkvoice.app/#" + t140},
      {"pair/abc", "https://zelkvoice.app/#abc"},  // the scheme is optional for the conversion
      {"", "https://zelkvoice.app/"},
  };
  for (const auto& [link, expected] : cases) {
    // The view points into the string in the table, which outlives the call. A missing link stays
    // distinct from an empty one, though both lead to the home page.
    const std::optional<std::string_view> view = link ? std::optional<std::string_view>(*link) : std::nullopt;
    EXPECT_EQ(deep_link_to_page_url(view, origin), expected) << link.value_or("(none)");
  }
}

}  // namespace
}  // namespace zelk
