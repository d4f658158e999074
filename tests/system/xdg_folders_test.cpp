/*
 * Checks how the user's base folders are worked out from environment variables and how the desktop
 * folder is read from the text of a user-dirs file. The environment arrives through a lookup
 * callback and the file as a string, so the tests touch neither the real environment nor the disk.
 * The two environment tests are built only off Windows; the desktop test runs everywhere.
 */
#include "app/system/xdg_folders.h"

#include <gtest/gtest.h>

#include <map>

namespace zelk {
namespace {

#ifndef _WIN32  // POSIX paths: only absolute there
TEST(XdgFolders, FallBackToTheHomeFolder) {
  const struct {
    std::map<std::string, std::string> environment;
    // Nothing when HOME is missing or relative, even if another variable is usable.
    std::optional<XdgFolders> expected;
  } cases[] = {
      {{{"HOME", "/home/a"}}, XdgFolders{"/home/a", "/home/a/.local/share", "/home/a/.config", {}}},
      {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "/d"}, {"XDG_CONFIG_HOME", "/c"}}, XdgFolders{"/home/a", "/d", "/c", {}}},
      // Relative or empty: ignored.
      {{{"HOME", "/home/a"}, {"XDG_DATA_HOME", "d"}, {"XDG_CONFIG_HOME", ""}},
       XdgFolders{"/home/a", "/home/a/.local/share", "/home/a/.config", {}}},
      {{{"XDG_DATA_HOME", "/d"}}, std::nullopt},
      {{{"HOME", "relative"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Returns nothing for an unset variable but an empty string for one set to empty, so both
    // forms reach the code under test.
    const auto folders = xdg_folders([&](const char* name) -> std::optional<std::string> {
      const auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    });
    // ASSERT, because the lines below dereference both sides; after it, one check for a missing
    // result covers both.
    ASSERT_EQ(folders.has_value(), c.expected.has_value());
    if (!folders) continue;
    // The system data folders are not compared here, as the table leaves them empty; the next test
    // covers them.
    EXPECT_EQ(folders->home, c.expected->home);
    EXPECT_EQ(folders->data_home, c.expected->data_home);
    EXPECT_EQ(folders->config_home, c.expected->config_home);
  }
}

TEST(XdgFolders, SystemDataFoldersInSearchOrder) {
  using Paths = std::vector<platform::Path>;
  const struct {
    std::optional<std::string> data_dirs;
    Paths expected;
  } cases[] = {
      {std::nullopt, Paths{"/usr/local/share", "/usr/share"}},
      {"", Paths{"/usr/local/share", "/usr/share"}},
      {"/opt/share:/usr/share/", Paths{"/opt/share", "/usr/share/"}},
      // Relative and empty entries are skipped; none left means the defaults.
      {"share::/usr/share", Paths{"/usr/share"}},
      {"share:", Paths{"/usr/local/share", "/usr/share"}},
  };
  for (const auto& c : cases) {
    const auto folders = xdg_folders([&](const char* name) -> std::optional<std::string> {
      // HOME has to be there, or no folders would come back at all.
      if (std::string(name) == "HOME") return std::string("/home/a");
      if (std::string(name) == "XDG_DATA_DIRS") return c.data_dirs;
      return std::nullopt;
    });
    ASSERT_TRUE(folders);
    // Compares the order too. "share:" splits into "share" and an empty entry, neither absolute,
    // so both defaults appear.
    EXPECT_EQ(folders->data_dirs, c.expected) << c.data_dirs.value_or("(unset)");
  }
}

#endif

// The last valid entry wins, a final newline is optional, and "$HOME/" alone means the home folder
// itself. "$HOMEx" must not be taken for $HOME followed by text.
TEST(DesktopFolder, ComesFromUserDirsOrDefaults) {
  const platform::Path home = "/home/a";
  const struct {
    const char* text;
    platform::Path expected;
  } cases[] = {
      {"", "/home/a/Desktop"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/a/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n", "/home/a/Schreibtisch"},
      {"XDG_DESKTOP_DIR=\"/srv/desk\"", "/srv/desk"},
      {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"\n", "/home/a/My \"Desk\""},
      {"XDG_DESKTOP_DIR=\"$HOME/\"\n", "/home/a"},
      {"XDG_DESKTOP_DIR=\"$HOME/A\"\nXDG_DESKTOP_DIR=\"$HOME/B\"\n", "/home/a/B"},
      // Forms the file does not allow are ignored.
      {"XDG_DESKTOP_DIR=\"relative\"\n", "/home/a/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOMEx/y\"\n", "/home/a/Desktop"},
      {"XDG_DESKTOP_DIR=\"$HOME/unclosed\n", "/home/a/Desktop"},
      {"#XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/home/a/Desktop"},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_folder(c.text, home), c.expected) << c.text;
}

}  // namespace
}  // namespace zelk
