/*
 * Checks the file helpers on real files, each test in a temporary folder of its own. Helpers
 * called through testing:: come from the test support and prepare or read files independently of
 * the code under test; the unqualified ones are what is being tested. Failures are expected as
 * return values: false, an empty optional or a NewFileWrite value.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace zelk::platform {
namespace {

// The steps build on each other: the folder must stand before the plain write, and the removal at
// the end sets up the checks on a missing file.
TEST(Files, MakeFoldersWriteAndReadBack) {
  testing::TempFolder temp;
  const Path folder = temp.path() / "a" / "b" / "Zelk";
  EXPECT_FALSE(path_exists(folder));
  EXPECT_TRUE(create_folders(folder));
  EXPECT_TRUE(create_folders(folder)) << "a second time: it stands";
  EXPECT_TRUE(path_exists(folder));

  const Path file = folder / "startmenu";
  EXPECT_TRUE(write_file(file, "1"));
  // Appending would leave "112345", six bytes, so the size check below would notice it as well.
  EXPECT_TRUE(write_file(file, "12345"));
  EXPECT_EQ(testing::read_file(temp.path() / "a" / "b" / "Zelk" / "startmenu"), "12345") << "replaced, not appended";
  EXPECT_EQ(size_of_file(file), std::optional<std::uint64_t>(5));
  unsigned char bytes[5] = {};
  EXPECT_TRUE(read_exactly(file, bytes, 5));
  EXPECT_EQ(std::string(bytes, bytes + 5), "12345");
  EXPECT_FALSE(read_exactly(file, bytes, 4)) << "the file holds more than was asked for";
  // One byte larger than the file, so that the buffer has room for the count asked for.
  unsigned char more[6] = {};
  EXPECT_FALSE(read_exactly(file, more, 6)) << "the file holds less";

  EXPECT_TRUE(remove_file(file));
  EXPECT_FALSE(path_exists(file));
  EXPECT_TRUE(remove_file(file)) << "nothing there is nothing left";
  EXPECT_FALSE(size_of_file(file).has_value());
  // Asking for zero bytes still fails here, because the file is gone; a missing file does not
  // count as an empty one.
  EXPECT_FALSE(read_exactly(file, bytes, 0));
}

TEST(Files, AFileWhereAFolderShouldBeStopsTheFolders) {
  testing::TempFolder temp;
  testing::write_file(temp.path() / "file", "x");
  // The file blocks the path first as a parent and then as the last part itself. In the second
  // case something does exist under the name, but it is not a folder.
  EXPECT_FALSE(create_folders(temp.path() / "file" / "Zelk"));
  EXPECT_FALSE(create_folders(temp.path() / "file"));
  EXPECT_FALSE(size_of_file(Path(temp.path())).has_value()) << "a folder has no file size";
}

TEST(Files, SameFileSeesThroughOtherSpellings) {
  testing::TempFolder temp;
  testing::write_file(temp.path() / "ZelkVoice.exe", "x");
  // Same content and size as the first file, so comparing those instead of identity would wrongly
  // report a match.
  testing::write_file(temp.path() / "other.exe", "x");
  EXPECT_TRUE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "." / "ZelkVoice.exe"));
  EXPECT_FALSE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "other.exe"));
  EXPECT_FALSE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "missing.exe"));
#ifdef _WIN32
  // Windows ignores case in file names by default; elsewhere a symbolic link serves as the second
  // spelling.
  EXPECT_TRUE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "zelkvoice.EXE"));
#else
  std::filesystem::create_symlink(temp.path() / "ZelkVoice.exe", temp.path() / "link");
  EXPECT_TRUE(same_file(temp.path() / "link", temp.path() / "ZelkVoice.exe"));
#endif
}

// The names in a folder, to see that no new file was left behind.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  // directory_iterator gives entries in no particular order, so the comparisons with fixed lists
  // need the sort. Upper case comes first: "ZelkVoice.desktop" before "taken".
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Files, WriteAtomicallyReplacesWholeAndLeavesNothingElse) {
  testing::TempFolder temp;
  const std::filesystem::path folder = temp.path() / "applications";
  const std::filesystem::path file = folder / "ZelkVoice.desktop";
  EXPECT_TRUE(write_file_atomically(file, "first", FileMode::data)) << "the missing folder is made";
  EXPECT_TRUE(write_file_atomically(file, "second, longer", FileMode::program));
  EXPECT_EQ(testing::read_file(file), "second, longer");
  EXPECT_EQ(read_file(file), std::optional<std::string>("second, longer"));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"ZelkVoice.desktop"});
#ifndef _WIN32
  // The first write used FileMode::data, so 0755 shows that the replacement takes its own mode and
  // does not keep the old file's.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::mask, std::filesystem::perms(0755));
#endif

  // A folder under the name cannot be replaced by a file: nothing new is left beside it.
  std::filesystem::create_directories(folder / "taken");
  EXPECT_FALSE(write_file_atomically(folder / "taken", "x", FileMode::data));
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"ZelkVoice.desktop", "taken"}));
}

TEST(Files, WriteNewRefusesATakenNameAndReadsBackWhole) {
  testing::TempFolder temp;
  const std::filesystem::path file = temp.path() / "ZelkVoice.new.exe";
  const unsigned char bytes[] = {'M', 'Z', 0, 1};
  EXPECT_EQ(write_new_file(file, bytes, sizeof bytes), NewFileWrite::written);
  EXPECT_EQ(write_new_file(file, bytes, 2), NewFileWrite::exists);
  // The length is spelled out because the bytes include a zero, at which a plain literal would end
  // after "MZ". Had the refused write gone through, two bytes would be left instead of four.
  EXPECT_EQ(read_file(file), std::optional<std::string>(std::string("MZ\0\1", 4))) << "untouched by the refused write";
  // Unlike write_file_atomically, this call does not make the missing folder.
  EXPECT_EQ(write_new_file(temp.path() / "missing" / "x.exe", bytes, 1), NewFileWrite::failed);
  EXPECT_FALSE(read_file(temp.path() / "missing.exe").has_value());
}

}  // namespace
}  // namespace zelk::platform
