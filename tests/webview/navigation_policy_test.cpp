/*
 * Checks the decisions about what a page in the web view may do: where it navigates, what goes to
 * the browser, and who may ask for a login, download, dialog, print or permission. Each test runs
 * a table of addresses against one service origin and compares the answer with the expected one.
 * Where a browser open is possible, a callback records it instead of starting anything, and an
 * ExternalOpenLimit stands between the decision and that callback. The last test covers the step
 * after that, turning an address into a program and its arguments.
 */
#include "app/webview/navigation_policy.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// Shared by the tests and never changed. The tables expect the www host to count as the service
// too, but not plain http or another port.
const ServiceOrigin origin = ServiceOrigin::from("https://zelkvoice.app");

// The decision and the browser open are checked separately, because a cancelled navigation does
// not imply an open: example.org is cancelled and opened, about:blank is cancelled and dropped.
// The http form of the service's own host is treated as foreign and goes out.
TEST(FilterNavigation, KeepsThePageOnTheServiceAndSendsTheRestOut) {
  struct Case {
    const char* url;
    NavigationDecision decision;
    bool opened;
  };
  const Case cases[] = {
      {"https://zelkvoice.app/", NavigationDecision::allow, false},
      {"https://zelkvoice.app/#tok", NavigationDecision::allow, false},
      {"https://zelkvoice.app", NavigationDecision::allow, false},
      {"https://www.zelkvoice.app/x", NavigationDecision::allow, false},
      // Each would blank the app, and none is for the browser.
      {"about:blank", NavigationDecision::cancel, false},
      {"about:srcdoc", NavigationDecision::cancel, false},
      {"data:text/html,<p>hi</p>", NavigationDecision::cancel, false},
      {"blob:https://zelkvoice.app/5d1c", NavigationDecision::cancel, false},
      {"https://example.org/", NavigationDecision::cancel, true},
      {"http://zelkvoice.app/", NavigationDecision::cancel, true},
      {"mailto:someone@example.org", NavigationDecision::cancel, false},
      {"file:///etc/passwd", NavigationDecision::cancel, false},
      {"ABOUT:blank", NavigationDecision::cancel, false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> opened;
    // A new limit for each case, since a shared one would refuse the second open within the same
    // second and make the result depend on the table's order.
    ExternalOpenLimit limit;
    EXPECT_EQ(filter_navigation(
                  c.url, {Requester::service}, limit, [&](const std::string& u) { opened.push_back(u); },
                  origin),
              c.decision)
        << c.url;
    // Comparing whole lists also catches a second open or an address altered on its way out.
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
  }
}

// Who asked decides whether a refused address goes out at all; one limit counts them, and what
// never goes out (a local address, a mail link) leaves the second to the next one.
TEST(FilterNavigation, ForeignAddressesGoOutAsTheLimitAdmitsWhoAsked) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    int at_ms;
    const char* url;
    Initiator initiator;
    bool opened;
  };
  // The rows share one limit, so their order and times matter. The sign-in at 0 ms takes the first
  // second, so f1 at 500 ms is refused, which leaves click 1 unused. At 1000 ms the second is over
  // and f2 goes out on that click. At 2100 ms enough time has passed, but click 1 is spent, so f3
  // stays. The unknown asker at 2300 ms needs no click.
  const Case cases[] = {
      {0, "https://evil.example/f0", {Requester::other_frame}, false},  // a frame's script, no click
      {0, "about:blank", {Requester::service}, false},
      {0, "mailto:a@example.org", {Requester::service}, false},
      {0, "https://login.example/", {Requester::service}, true},  // the service's sign-in
      {500, "https://evil.example/f1", {Requester::other_frame, true, 1}, false},
      {1000, "https://evil.example/f2", {Requester::other_frame, true, 1}, true},
      {2100, "https://evil.example/f3", {Requester::other_frame, true, 1}, false},
      {2200, "https://zelkvoice.app/", {Requester::other_frame}, false},  // stays: nothing to open
      {2300, "https://login.example/2", {Requester::unknown}, true},
  };
  // The limit's clock reads this variable by reference, so moving it before each request sets the
  // time that request sees.
  Clock::time_point now{};
  ExternalOpenLimit limit([&] { return now; });
  for (const Case& c : cases) {
    now = Clock::time_point{} + std::chrono::milliseconds(c.at_ms);
    bool opened = false;
    filter_navigation(c.url, c.initiator, limit, [&](const std::string&) { opened = true; }, origin);
    EXPECT_EQ(opened, c.opened) << c.url << " at " << c.at_ms;
  }
}

// The engine checks the scope where on_navigation cannot be asked: it must draw the service-URL
// test's line exactly.
TEST(ServiceScope, HoldsTheServiceUrlsAndNothingElse) {
  // No expected answers are listed: is_service_url is the reference, so a change to either rule
  // must be matched in the other. The addresses sit close to the line, such as the service's name
  // continued by another domain, used as the user part before "@", or placed in a query.
  const platform::AddressScope scope = service_scope(origin);
  for (const char* url :
       {"https://zelkvoice.app/", "https://zelkvoice.app", "https://zelkvoice.app#tok",
        "https://zelkvoice.app.evil.com/", "https://zelkvoice.app@evil.com/", "https://www.zelkvoice.app",
        "https://www.zelkvoice.app/", "https://evil.com/?https://zelkvoice.app/", "about:blank", "data:,x",
        "blob:https://zelkvoice.app/1", "javascript:1", "", "https://ZELKVOICE.app/"}) {
    EXPECT_EQ(scope.contains(url), is_service_url(url, origin)) << url;
  }
}

// Scheme, host and port all have to match: port 8443 on the service's own host is refused, and so
// is an empty server.
TEST(ShouldOfferLogin, OnlyTheServiceMayAskForALogin) {
  struct Case {
    const char* server;
    bool offer;
  };
  const Case cases[] = {
      {"https://zelkvoice.app/", true},
      {"https://www.zelkvoice.app/", true},
      {"https://zelkvoice.app:8443/", false},
      {"http://zelkvoice.app/", false},
      {"https://zelkvoice.app.evil.com/", false},
      {"https://evil.com/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(should_offer_login(c.server, origin), c.offer) << c.server;
}

// When a document is named, it alone decides: a file from cdn.example.org goes out for a service
// page, while the service's own export.zip is refused for a page on example.org. about:blank
// counts as a named document, so it does not fall back to judging the address as an empty one
// does.
TEST(HandleDownload, OnlyTheServiceDocumentsDownloadsReachTheBrowser) {
  struct Case {
    const char* url;
    const char* document;
    bool opened;
  };
  const Case cases[] = {
      {"https://zelkvoice.app/export.zip", "https://zelkvoice.app/room", true},
      {"https://cdn.example.org/file.pdf", "https://www.zelkvoice.app/", true},
      {"https://zelkvoice.app/export.zip", "https://example.org/", false},
      {"https://zelkvoice.app/export.zip", "about:blank", false},
      // No document named (WebView2): the address itself is judged.
      {"https://zelkvoice.app/export.zip", "", true},
      {"https://www.zelkvoice.app/notes.pdf", "", true},
      {"https://cdn.example.org/file.pdf", "", false},
      {"http://zelkvoice.app/export.zip", "", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> opened;
    // A fresh limit keeps one case's open from using up the second of the next.
    ExternalOpenLimit limit;
    handle_download(
        c.url, c.document, limit, [&](const std::string& u) { opened.push_back(u); }, origin);
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.document;
  }
}

// Both questions are held to the same answer for each frame. An empty frame address is refused
// here, unlike an empty document in a download, which has the file's address to fall back on.
TEST(MayShowScriptDialog, OnlyTheServicesFramesPutADialogOrThePrintDialogOverTheApp) {
  const std::pair<const char*, bool> cases[] = {
      {"https://zelkvoice.app/room/7", true}, {"https://www.zelkvoice.app/", true}, {"https://zelkvoice.app", true},
      {"https://example.org/frame", false},   {"http://zelkvoice.app/", false},    {"about:srcdoc", false},
      {"about:blank", false},                 {"data:text/html,x", false},         {"", false},
  };
  for (const auto& [frame, shown] : cases) {
    EXPECT_EQ(may_show_script_dialog(frame, origin), shown) << frame;
    EXPECT_EQ(may_print(frame, origin), shown) << frame;
  }
}

// Kind and page must both fit: a camera request from the service fails on the kind, a microphone
// request from example.org on the page. An unknown kind is refused even for the service.
TEST(ShouldAllowPermission, GrantsOnlyTheMicrophoneToServicePages) {
  struct Case {
    PermissionKind kind;
    const char* url;
    bool allow;
  };
  const Case cases[] = {
      {PermissionKind::microphone, "https://zelkvoice.app/", true},
      {PermissionKind::microphone, "https://www.zelkvoice.app/room", true},
      {PermissionKind::microphone, "https://example.org/", false},
      {PermissionKind::microphone, "", false},
      {PermissionKind::camera, "https://zelkvoice.app/", false},
      {PermissionKind::geolocation, "https://zelkvoice.app/", false},
      {PermissionKind::unknown, "https://zelkvoice.app/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(should_allow_permission(c.kind, c.url, origin), c.allow) << c.url;
}

TEST(ExternalLaunchFor, StartsTheBrowserOnlyForWebAddresses) {
  // The extra parentheses around the expected value are needed because the macro would otherwise
  // split it at the comma inside the braces.
  EXPECT_EQ(external_launch_for("https://example.org/a b", "explorer"),
            (ExternalLaunch{"explorer", {"https://example.org/a b"}}));
  EXPECT_EQ(external_launch_for("http://x/", "xdg-open"), (ExternalLaunch{"xdg-open", {"http://x/"}}));
  for (const char* url : {"mailto:a@b", "file:///c", "HTTPS://x/", "ftp://x/", "", "javascript:alert(1)"}) {
    EXPECT_EQ(external_launch_for(url, "explorer"), std::nullopt) << url;
  }
}

}  // namespace
}  // namespace zelk
