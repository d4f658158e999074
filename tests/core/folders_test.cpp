/*
 * Checks how data_folder chooses from an environment and a temporary folder, and how
 * program_folder and the UTF-8 path conversions treat their input. The environment is a map behind
 * a lookup function, so the process's real variables play no part.
 */
#include "app/core/folders.h"

#include <gtest/gtest.h>

#include <map>

namespace zelk {
namespace {

#ifdef _WIN32
// Absolute on the platform at hand, because data_folder passes over relative values.
const std::string root = "C:\\";
#else
const std::string root = "/";
#endif

struct Case {
  std::map<std::string, std::string> environment;
  std::optional<std::string> temp;
  // Without this flag a set XDG_DATA_HOME is ignored and the temporary folder is used.
  bool xdg;
  std::optional<platform::Path> expected;
};

TEST(DataFolder, PicksTheFirstUsableFolder) {
  const platform::Path r = path_from_utf8(root);
  // The rows pin the order down: LOCALAPPDATA first, even with xdg set; then, with xdg only,
  // XDG_DATA_HOME and .local/share under HOME; then the temporary folder; and nothing when that is
  // missing too.
  const Case cases[] = {
      {{{"LOCALAPPDATA", root + "Users\\me\\AppData\\Local"}},
       root + "tmp",
       false,
       path_from_utf8(root + "Users\\me\\AppData\\Local") / "Zelk"},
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
    const EnvironmentLookup lookup = [&](const char* name) -> std::optional<std::string> {
      const auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    std::optional<platform::Path> temp;
    if (c.temp) temp = path_from_utf8(*c.temp);
    EXPECT_EQ(data_folder(lookup, temp, {c.xdg}), c.expected);
  }
}

TEST(ProgramFolder, IsTheParentOrNothing) {
  EXPECT_EQ(program_folder(""), std::nullopt);
  // A bare file name has no parent, which must give nothing and not an empty path.
  EXPECT_EQ(program_folder("ZelkVoice.exe"), std::nullopt);
  const std::string program = root + "Zelk" + (root == "/" ? "/" : "\\") + "ZelkVoice.exe";
  EXPECT_EQ(program_folder(program), path_from_utf8(root + "Zelk"));
}

TEST(PathFromUtf8, KeepsNonAsciiNames) {
  // Covers UTF-8 sequences of two bytes (ü, ß) and of three (日, 本).
  const std::string name = "Zelk Grüße 日本";
  EXPECT_EQ(path_to_utf8(path_from_utf8(name)), name);
}

}  // namespace
}  // namespace zelk
