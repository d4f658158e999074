#include <gtest/gtest.h>

#include "app/core/folders.h"
#include "app/update/updater.h"
#include "tests/update/update_fixture.h"

namespace zelk {
namespace {

TEST(RemoveLeftoverOldProgram, DeletesOnlyTheOldProgramBesideThisOne) {
  TemporaryFolder folder;
  write_bytes(folder.path() / "ZelkVoice.exe", {'M', 'Z'});
  write_bytes(folder.path() / "ZelkVoice.old", {'M', 'Z'});
  write_bytes(folder.path() / "ZelkVoice.new", {'M', 'Z'});
  remove_leftover_old_program(path_to_utf8(folder.path() / "ZelkVoice.exe"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "ZelkVoice.old"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "ZelkVoice.exe"));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "ZelkVoice.new"));
  // Nothing there, or no folder at all: nothing happens, nothing is thrown.
  remove_leftover_old_program(path_to_utf8(folder.path() / "ZelkVoice.exe"));
  remove_leftover_old_program("");
  remove_leftover_old_program("ZelkVoice.exe");
}

// A program that runs as "ZelkVoice.old" itself, or under another name for that file, keeps it.
TEST(RemoveLeftoverOldProgram, NeverDeletesTheRunningProgramItself) {
  TemporaryFolder folder;
  const auto old_program = folder.path() / "ZelkVoice.old";
  write_bytes(old_program, {'M', 'Z'});
  remove_leftover_old_program(path_to_utf8(old_program));
  EXPECT_TRUE(std::filesystem::exists(old_program)) << "started as ZelkVoice.old";

#ifdef _WIN32
  // The file system, not the spelling, decides: another letter case names the same file.
  const auto other_name = folder.path() / "zelkvoice.OLD";
#else
  // Started through a symbolic link to it.
  const auto other_name = folder.path() / "zelkvoice";
  std::filesystem::create_symlink(old_program, other_name);
#endif
  remove_leftover_old_program(path_to_utf8(other_name));
  EXPECT_TRUE(std::filesystem::exists(old_program)) << "started as " << other_name;
}

}  // namespace
}  // namespace zelk
