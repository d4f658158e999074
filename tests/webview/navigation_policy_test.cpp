#include "app/webview/navigation_policy.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

const ServiceOrigin origin = ServiceOrigin::from("https://zelkvoice.app");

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
      {"about:blank", NavigationDecision::allow, false},
      {"data:text/html,<p>hi</p>", NavigationDecision::allow, false},
      {"https://example.org/", NavigationDecision::cancel, true},
      {"http://zelkvoice.app/", NavigationDecision::cancel, true},
      {"mailto:someone@example.org", NavigationDecision::cancel, true},
      {"file:///etc/passwd", NavigationDecision::cancel, true},
      {"ABOUT:blank", NavigationDecision::cancel, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> opened;
    EXPECT_EQ(filter_navigation(
                  c.url, [&](const std::string& u) { opened.push_back(u); }, origin),
              c.decision)
        << c.url;
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
  }
}

TEST(HandleNewWindow, SendsEveryTargetOutEvenTheService) {
  std::vector<std::string> opened;
  const OpenExternal record = [&](const std::string& u) { opened.push_back(u); };
  handle_new_window("https://zelkvoice.app/", record);
  handle_new_window("https://example.org/", record);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://zelkvoice.app/", "https://example.org/"}));
}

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
  EXPECT_EQ(external_launch_for("https://example.org/a b", "explorer"),
            (ExternalLaunch{"explorer", {"https://example.org/a b"}}));
  EXPECT_EQ(external_launch_for("http://x/", "xdg-open"), (ExternalLaunch{"xdg-open", {"http://x/"}}));
  for (const char* url : {"mailto:a@b", "file:///c", "HTTPS://x/", "ftp://x/", "", "javascript:alert(1)"}) {
    EXPECT_EQ(external_launch_for(url, "explorer"), std::nullopt) << url;
  }
}

}  // namespace
}  // namespace zelk
