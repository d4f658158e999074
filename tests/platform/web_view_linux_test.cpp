// The Linux web view's own rules that need no display: which requests are the top-level
// document's and whether the service asked for them, the extension's words to the view, when a
// navigation stays in the same document, and where the extension is found.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "platform/linux/web_extension/messages.h"
#include "platform/linux/web_extension/top_level_request.h"
#include "platform/linux/web_view.h"
#include "tests/support/temp_folder.h"

namespace zelk::platform {
namespace {

TEST(IsTopLevelDocumentRequest, TellsTheTopDocumentsRequestsFromFramesAndResources) {
  struct Case {
    const char* name;
    const char* request;
    std::optional<std::string_view> redirected_from;
    const char* page;
    bool top_level;
  };
  const Case cases[] = {
      {"the document's first request", "https://evil.com/form", std::nullopt, "https://evil.com/form", true},
      {"fragments do not count", "https://evil.com/a", std::nullopt, "https://evil.com/a#x", true},
      {"a redirect of the document", "https://evil.com/", "https://zelkvoice.app/go", "https://zelkvoice.app/go", true},
      {"a redirect once the page names its target", "https://evil.com/", "https://zelkvoice.app/go",
       "https://evil.com/", true},
      {"a frame", "https://evil.com/frame", std::nullopt, "https://zelkvoice.app/", false},
      {"a frame's redirect", "https://evil.com/b", "https://evil.com/a", "https://zelkvoice.app/", false},
      {"a resource of the page", "https://zelkvoice.app/app.js", std::nullopt, "https://zelkvoice.app/", false},
      {"a query is part of the address", "https://zelkvoice.app/?x", std::nullopt, "https://zelkvoice.app/", false},
      {"no page address yet", "https://evil.com/", std::nullopt, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_top_level_document_request(c.request, c.redirected_from, c.page), c.top_level) << c.name;
  }
}

TEST(AskedByService, OnlyAServiceReferrerOrAServiceRedirectMakesARequestTheServices) {
  // The host zelkvoice.app.evil.example begins with the whole text of the second list's entry, yet
  // its row expects false, so a bare prefix comparison against that entry would not do.
  const AddressScope service{{"https://zelkvoice.app/", "https://www.zelkvoice.app/"}, {"https://zelkvoice.app"}};
  struct Case {
    const char* name;
    std::optional<std::string_view> referrer;
    std::optional<std::string_view> redirected_from;
    bool by_service;
  };
  const Case cases[] = {
      {"the service's script, its whole address sent", "https://zelkvoice.app/room/7", std::nullopt, true},
      {"the service's script, its origin sent", "https://zelkvoice.app/", std::nullopt, true},
      {"a foreign frame", "https://evil.example/frame", std::nullopt, false},
      {"a foreign frame's origin", "https://evil.example/", std::nullopt, false},
      {"no referrer (a policy, a blank child)", std::nullopt, std::nullopt, false},
      {"a host that only begins like the service's", "https://zelkvoice.app.evil.example/", std::nullopt, false},
      {"the service over http", "http://zelkvoice.app/", std::nullopt, false},
      {"a service address redirects out", std::nullopt, "https://zelkvoice.app/login", true},
      {"a redirect judged by where it came from", "https://zelkvoice.app/", "https://evil.example/hop", false},
      {"a foreign frame through a service redirect", "https://evil.example/f", "https://www.zelkvoice.app/go", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(asked_by_service(c.referrer, c.redirected_from, service), c.by_service) << c.name;
  }
}

// What the extension sends is read back as it meant it; anything else is no word of its.
TEST(ExtensionMessages, AreReadOnlyInTheirOwnShape) {
  using Message = std::unique_ptr<WebKitUserMessage, void (*)(gpointer)>;
  // A new user message has a floating reference; sinking it makes the unique_ptr its one owner,
  // and g_object_unref then frees it. The floating variant passed as parameters is taken over by
  // the message, so callers do not unref it.
  const auto message = [](const char* name, GVariant* parameters) {
    return Message(WEBKIT_USER_MESSAGE(g_object_ref_sink(webkit_user_message_new(name, parameters))), g_object_unref);
  };
  // The message lives until the end of the return statement, so the checks below read a result
  // whose message is already gone.
  const auto refusal = [&](const char* name, GVariant* parameters) {
    return refused_navigation(message(name, parameters).get());
  };
  const auto by_service =
      refusal(refused_navigation_message, g_variant_new(refused_navigation_format, "https://evil.example/", TRUE));
  // ASSERT, because the next lines dereference the optional and must not run when it is empty.
  ASSERT_TRUE(by_service);
  EXPECT_EQ(by_service->url, "https://evil.example/");
  EXPECT_TRUE(by_service->by_service);
  const auto by_frame =
      refusal(refused_navigation_message, g_variant_new(refused_navigation_format, "https://e/", FALSE));
  ASSERT_TRUE(by_frame);
  EXPECT_FALSE(by_frame->by_service);
  // The address alone (no word on who asked), or another message's name: not a refusal.
  EXPECT_FALSE(refusal(refused_navigation_message, g_variant_new_string("https://e/")));
  EXPECT_FALSE(refusal(leave_page_asked_message, g_variant_new(refused_navigation_format, "https://e/", TRUE)));

  const auto asked = [&](const char* name, GVariant* parameters) {
    return leave_page_asked(message(name, parameters).get());
  };
  EXPECT_EQ(asked(leave_page_asked_message, g_variant_new_boolean(TRUE)), true);
  // Compared with false rather than tested by EXPECT_FALSE: an empty optional would pass that too,
  // and a readable "no" has to stay distinct from an unreadable message.
  EXPECT_EQ(asked(leave_page_asked_message, g_variant_new_boolean(FALSE)), false);
  EXPECT_EQ(asked(leave_page_asked_message, g_variant_new_string("true")), std::nullopt);
  EXPECT_EQ(asked(refused_navigation_message, g_variant_new_boolean(TRUE)), std::nullopt);
}

// There are three outcomes. Identical addresses stay in place with no fragment to set. Addresses
// equal up to the # with a fragment in the target stay and carry that fragment, where a bare #
// counts as an empty one. The rest give nullopt, including /#a to /, whose target has no # at all.
TEST(InPlaceNavigation, ChangesOnlyTheFragmentWhereWebView2StaysInTheDocument) {
  struct Case {
    const char* current;
    const char* target;
    std::optional<InPlaceNavigation> expected;
  };
  const Case cases[] = {
      {"https://zelkvoice.app/#Tok1", "https://zelkvoice.app/#Tok1", InPlaceNavigation{}},
      {"https://zelkvoice.app/", "https://zelkvoice.app/", InPlaceNavigation{}},
      {"https://zelkvoice.app/#Tok1", "https://zelkvoice.app/#Tok2", InPlaceNavigation{"Tok2"}},
      {"https://zelkvoice.app/", "https://zelkvoice.app/#Tok2", InPlaceNavigation{"Tok2"}},
      {"https://zelkvoice.app/#a", "https://zelkvoice.app/#", InPlaceNavigation{""}},
      {"https://zelkvoice.app/#a", "https://zelkvoice.app/", std::nullopt},
      {"https://zelkvoice.app/room#a", "https://zelkvoice.app/#a", std::nullopt},
      {"https://zelkvoice.app/?x#a", "https://zelkvoice.app/#a", std::nullopt},
      {"about:blank", "https://zelkvoice.app/#a", std::nullopt},
      {"", "https://zelkvoice.app/#a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(in_place_navigation(c.current, c.target), c.expected) << c.target;
}

// ASCII characters other than letters and digits turn into \x escapes, as - becomes \x2d and @
// becomes \x40. The script supplies the leading # itself, so a # in the fragment is data and is
// escaped as well.
TEST(SetFragmentScript, KeepsTheFragmentInsideItsStringLiteral) {
  EXPECT_EQ(set_fragment_script("Tok-1.a@b"), "location.hash='#Tok\\x2d1\\x2ea\\x40b';");
  EXPECT_EQ(set_fragment_script("#x"), "location.hash='#\\x23x';");
  // Unescaped, the quote would end the literal, the backslash would start an escape, the newline
  // would be a syntax error and the closing tag could end an inline script element.
  EXPECT_EQ(set_fragment_script("a'b\\c\n</script>"), "location.hash='#a\\x27b\\x5cc\\x0a\\x3c\\x2fscript\\x3e';");
  // Bytes above ASCII pass unchanged. In JavaScript \xc3 names the character U+00C3, not a byte,
  // so escaping the two UTF-8 bytes of one letter would yield two wrong characters.
  EXPECT_EQ(set_fragment_script("\xc3\xa4"), "location.hash='#\xc3\xa4';");
}

TEST(WebExtensionFolder, FoundBesideTheProgramOrWhereThePackageInstallsIt) {
  testing::TempFolder root;
  // The folder comes first because ofstream creates none. The temporary stream closes at the end
  // of its statement, so the file exists before the lookup that follows.
  const auto put_extension = [](const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "zelkvoice-web-extension.so") << "x";
  };
  const std::filesystem::path build = root.path() / "build";
  std::filesystem::create_directories(build);
  // The same question is asked three times as the folder fills up, so the order of these steps
  // matters. The program file itself is never created; its path is enough for the lookup.
  EXPECT_EQ(web_extension_folder(build / "zelkvoice"), std::nullopt);
  // A folder of that name without the file is not it.
  std::filesystem::create_directories(build / "web-extension");
  EXPECT_EQ(web_extension_folder(build / "zelkvoice"), std::nullopt);
  put_extension(build / "web-extension");
  EXPECT_EQ(web_extension_folder(build / "zelkvoice"), build / "web-extension");

  // A separate tree, so the extension already put under build does not lie beside this program:
  // from usr/bin the answer has to come from usr/lib.
  const std::filesystem::path usr = root.path() / "usr";
  std::filesystem::create_directories(usr / "bin");
  put_extension(usr / "lib" / "zelkvoice" / "web-extension");
  EXPECT_EQ(web_extension_folder(usr / "bin" / "zelkvoice"), usr / "lib" / "zelkvoice" / "web-extension");
}

}  // namespace
}  // namespace zelk::platform
