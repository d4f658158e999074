#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace zelk::platform {
namespace {

TEST(Files, MakeFoldersWriteAndReadBack) {
  testing::TempFolder temp;
  const Path folder = temp.path() / "a" / "b" / "Zelk";
  EXPECT_FALSE(path_exists(folder));
  EXPECT_TRUE(create_folders(folder));
  EXPECT_TRUE(create_folders(folder)) << "a second time: it stands";
  EXPECT_TRUE(path_exists(folder));

  const Path file = folder / "startmenu";
  EXPECT_TRUE(write_file(file, "1"));
  EXPECT_TRUE(write_file(file, "12345"));
  EXPECT_EQ(testing::read_file(temp.path() / "a" / "b" / "Zelk" / "startmenu"), "12345") << "replaced, not appended";
  EXPECT_EQ(size_of_file(file), std::optional<std::uint64_t>(5));
  unsigned char bytes[5] = {};
  EXPECT_TRUE(read_exactly(file, bytes, 5));
  EXPECT_EQ(std::string(bytes, bytes + 5), "12345");
  EXPECT_FALSE(read_exactly(file, bytes, 4)) << "the file holds more than was asked for";
  unsigned char more[6] = {};
  EXPECT_FALSE(read_exactly(file, more, 6)) << "the file holds less";

  EXPECT_TRUE(remove_file(file));
  EXPECT_FALSE(path_exists(file));
  EXPECT_TRUE(remove_file(file)) << "nothing there is nothing left";
  EXPECT_FALSE(size_of_file(file).has_value());
  EXPECT_FALSE(read_exactly(file, bytes, 0));
}

TEST(Files, AFileWhereAFolderShouldBeStopsTheFolders) {
  testing::TempFolder temp;
  testing::write_file(temp.path() / "file", "x");
  EXPECT_FALSE(create_folders(temp.path() / "file" / "Zelk"));
  EXPECT_FALSE(create_folders(temp.path() / "file"));
  EXPECT_FALSE(size_of_file(Path(temp.path())).has_value()) << "a folder has no file size";
}

TEST(Files, SameFileSeesThroughOtherSpellings) {
  testing::TempFolder temp;
  testing::write_file(temp.path() / "ZelkVoice.exe", "x");
  testing::write_file(temp.path() / "other.exe", "x");
  EXPECT_TRUE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "." / "ZelkVoice.exe"));
  EXPECT_FALSE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "other.exe"));
  EXPECT_FALSE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "missing.exe"));
#ifdef _WIN32
  EXPECT_TRUE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "zelkvoice.EXE"));
#else
  std::filesystem::create_symlink(temp.path() / "ZelkVoice.exe", temp.path() / "link");
  EXPECT_TRUE(same_file(temp.path() / "link", temp.path() / "ZelkVoice.exe"));
#endif
}

}  // namespace
}  // namespace zelk::platform
