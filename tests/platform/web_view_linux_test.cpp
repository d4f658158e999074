// The Linux web view's own rules that need no display: which requests are the top-level
// document's, when a navigation stays in the same document, and where the extension is found.
#include <gtest/gtest.h>

#include <fstream>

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

TEST(SetFragmentScript, KeepsTheFragmentInsideItsStringLiteral) {
  EXPECT_EQ(set_fragment_script("Tok-1.a@b"), "location.hash='#Tok\\x2d1\\x2ea\\x40b';");
  EXPECT_EQ(set_fragment_script("#x"), "location.hash='#\\x23x';");
  EXPECT_EQ(set_fragment_script("a'b\\c\n</script>"), "location.hash='#a\\x27b\\x5cc\\x0a\\x3c\\x2fscript\\x3e';");
  EXPECT_EQ(set_fragment_script("\xc3\xa4"), "location.hash='#\xc3\xa4';");
}

TEST(WebExtensionFolder, FoundBesideTheProgramOrWhereThePackageInstallsIt) {
  testing::TempFolder root;
  const auto put_extension = [](const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "zelkvoice-web-extension.so") << "x";
  };
  const std::filesystem::path build = root.path() / "build";
  std::filesystem::create_directories(build);
  EXPECT_EQ(web_extension_folder(build / "zelkvoice"), std::nullopt);
  // A folder of that name without the file is not it.
  std::filesystem::create_directories(build / "web-extension");
  EXPECT_EQ(web_extension_folder(build / "zelkvoice"), std::nullopt);
  put_extension(build / "web-extension");
  EXPECT_EQ(web_extension_folder(build / "zelkvoice"), build / "web-extension");

  const std::filesystem::path usr = root.path() / "usr";
  std::filesystem::create_directories(usr / "bin");
  put_extension(usr / "lib" / "zelkvoice" / "web-extension");
  EXPECT_EQ(web_extension_folder(usr / "bin" / "zelkvoice"), usr / "lib" / "zelkvoice" / "web-extension");
}

}  // namespace
}  // namespace zelk::platform
