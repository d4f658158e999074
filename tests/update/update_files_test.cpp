#include "app/update/update_files.h"

#include <gtest/gtest.h>

#include "tests/update/update_fixture.h"

namespace zelk {
namespace {

TEST(UpdateFilesRead, RefusesALargerFileBeforeReadingIt) {
  TemporaryFolder folder;
  const auto file = folder.path() / "update.json";
  write_bytes(file, Bytes(4097, 'x'));
  const FileRead read = UpdateFiles().read(file, 4096, 0);
  EXPECT_EQ(read.status, FileRead::Status::too_large);
  EXPECT_EQ(read.bytes.capacity(), 0u) << "nothing was allocated for it";
}

TEST(UpdateFilesRead, ReadsUpToTheLimitWithRoomToAppend) {
  TemporaryFolder folder;
  const auto file = folder.path() / "ZelkVoice.new";
  const Bytes bytes = random_program(4096);
  write_bytes(file, bytes);
  FileRead read = UpdateFiles().read(file, 4096, 7);
  ASSERT_EQ(read.status, FileRead::Status::ok);
  EXPECT_EQ(Bytes(read.bytes.begin(), read.bytes.end()), bytes);
  EXPECT_GE(read.bytes.capacity(), 4096u + 7u);

  write_bytes(file, {});
  read = UpdateFiles().read(file, 4096, 0);
  EXPECT_EQ(read.status, FileRead::Status::ok);
  EXPECT_TRUE(read.bytes.empty());
}

TEST(UpdateFilesRead, FailsOnAMissingFileOrAFolder) {
  TemporaryFolder folder;
  EXPECT_EQ(UpdateFiles().read(folder.path() / "missing", 4096, 0).status, FileRead::Status::failed);
  EXPECT_EQ(UpdateFiles().read(folder.path(), 4096, 0).status, FileRead::Status::failed);
}

TEST(UpdateFilesRename, ReplacesAnExistingTarget) {
  TemporaryFolder folder;
  write_bytes(folder.path() / "a", {'a'});
  write_bytes(folder.path() / "b", {'b'});
  UpdateFiles files;
  EXPECT_TRUE(files.rename(folder.path() / "a", folder.path() / "b"));
  EXPECT_EQ(read_bytes(folder.path() / "b"), Bytes{'a'});
  EXPECT_FALSE(files.rename(folder.path() / "a", folder.path() / "b")) << "the source is gone";
  files.remove(folder.path() / "b");
  files.remove(folder.path() / "b");  // a missing file is no error
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "b"));
}

}  // namespace
}  // namespace zelk
