// Where both programs keep their data, from the environment and the temporary folder.
#include "product/data_folder.h"

#include <gtest/gtest.h>

#include <map>

namespace zelk::product {
namespace {

#ifdef _WIN32
// What counts as absolute depends on the platform, so the rows build their absolute paths from
// this root.
const std::string root = "C:\\";
#else
const std::string root = "/";
#endif

// An empty temp means there is no temporary folder; xdg says whether XDG_DATA_HOME and HOME are
// considered.
struct Case {
  std::map<std::string, std::string> environment;
  std::optional<std::string> temp;
  bool xdg;
  std::optional<platform::Path> expected;
};

// The rows fix the order: LOCALAPPDATA, then with xdg set XDG_DATA_HOME and HOME/.local/share,
// then the temporary folder, else nullopt. With xdg false, XDG_DATA_HOME=/xdg is passed over and
// /tmp/Zelk results.
TEST(DataFolder, PicksTheFirstUsableFolder) {
  const platform::Path r = platform::path_from_utf8(root);
  const Case cases[] = {
      {{{"LOCALAPPDATA", root + "Users\\me\\AppData\\Local"}},
       root + "tmp",
       false,
       platform::path_from_utf8(root + "Users\\me\\AppData\\Local") / "Zelk"},
      {{}, root + "tmp", false, r / "tmp" / "Zelk"},
      // Set but empty, or relative, counts as unset: never a folder in the working directory.
      {{{"LOCALAPPDATA", ""}}, root + "tmp", false, r / "tmp" / "Zelk"},
      {{{"LOCALAPPDATA", "relative"}}, root + "tmp", false, r / "tmp" / "Zelk"},
      {{}, std::nullopt, false, std::nullopt},
      {{{"XDG_DATA_HOME", root + "xdg"}, {"HOME", root + "home"}}, root + "tmp", true, r / "xdg" / "Zelk"},
      {{{"XDG_DATA_HOME", "rel"}, {"HOME", root + "home"}},
       root + "tmp",
       true,
       r / "home" / ".local" / "share" / "Zelk"},
      {{{"HOME", ""}}, root + "tmp", true, r / "tmp" / "Zelk"},
      {{{"LOCALAPPDATA", root + "lad"}, {"XDG_DATA_HOME", root + "xdg"}}, root + "tmp", true, r / "lad" / "Zelk"},
      {{{"XDG_DATA_HOME", root + "xdg"}}, root + "tmp", false, r / "tmp" / "Zelk"},
  };
  for (const Case& c : cases) {
    // Keeps a missing variable (nullopt) apart from one set to an empty string, so the empty rows
    // really test that second state. No real environment variable is read.
    const EnvironmentLookup lookup = [&](const char* name) -> std::optional<std::string> {
      const auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    std::optional<platform::Path> temp;
    // Converted only when present, so the row without a temporary folder passes nullopt on and not
    // an empty path.
    if (c.temp) temp = platform::path_from_utf8(*c.temp);
    EXPECT_EQ(data_folder(lookup, temp, {c.xdg}), c.expected);
  }
}

}  // namespace
}  // namespace zelk::product
