/*
 * Builds each page as a plain string and searches it for exact fragments, so no browser is needed.
 * The escaping helper is tested alone first, then the two pages that place a URL in an href, where
 * a quote may only arrive in escaped form. The pages differ in how they go on: the offline page
 * carries a countdown script, the certificate page one link and no script.
 */
#include "app/webview/offline_page.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using namespace std::chrono_literals;

TEST(EscapeHtml, ReplacesWhatCouldEndAnAttributeOrStartATag) {
  // An ampersand that the escaping itself adds must not be escaped again: a quote becomes &quot;
  // and not &amp;quot;.
  const std::pair<const char*, const char*> cases[] = {
      {"https://zelkvoice.app/#tok", "https://zelkvoice.app/#tok"},
      {"a&b", "a&amp;b"},
      {"\"><script>", "&quot;&gt;&lt;script&gt;"},
      {"it's", "it&#39;s"},
      {"", ""},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(escape_html(text), escaped) << text;
}

TEST(OfflinePage, SaysWhatHappenedLinksTheFailedPageAndCountsDown) {
  const std::string page = offline_page("https://zelkvoice.app/#a\"b", 16s);
  EXPECT_NE(page.find("<html lang=\"de\">"), std::string::npos);
  // The last two words of the heading stay together on a narrow window.
  EXPECT_NE(page.find("<h1>Keine Verbindung <span>zum Dienst</span></h1>"), std::string::npos);
  EXPECT_NE(page.find("h1 span{white-space:nowrap}"), std::string::npos);
  EXPECT_NE(page.find("href=\"https://zelkvoice.app/#a&quot;b\">Erneut versuchen</a>"), std::string::npos) << page;
  EXPECT_NE(page.find("var left=16;"), std::string::npos);
  EXPECT_NE(page.find("Nächster Versuch in "), std::string::npos);
}

TEST(CertificatePage, NamesTheHostAndOffersOnlyToTryAgain) {
  // The host is named without its port or user part, while the link keeps the URL whole.
  const std::pair<const char*, const char*> cases[] = {
      {"https://zelkvoice.app/room/7", "zelkvoice.app"},
      {"https://www.zelkvoice.app:8443/", "www.zelkvoice.app"},
      {"https://user@zelkvoice.app/#tok", "zelkvoice.app"},
  };
  for (const auto& [url, host] : cases) {
    const std::string page = certificate_page(url);
    EXPECT_NE(page.find("<html lang=\"de\">"), std::string::npos);
    EXPECT_NE(page.find("Die Verbindung zu " + std::string(host) +
                        " ist nicht sicher: das Zertifikat des Servers ist ungültig. ZelkVoice öffnet diese Seite "
                        "deshalb nicht."),
              std::string::npos)
        << page;
    // The search for a second link needs this check before it: on a page with no link at all, npos
    // + 1 wraps to 0 and that search would pass too.
    EXPECT_NE(page.find("href=\"" + escape_html(url) + "\">Erneut versuchen</a>"), std::string::npos) << page;
    // One link only, and no countdown: nothing goes on by itself or past the certificate.
    EXPECT_EQ(page.find("<a ", page.find("<a ") + 1), std::string::npos) << page;
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
  }
}

}  // namespace
}  // namespace zelk
