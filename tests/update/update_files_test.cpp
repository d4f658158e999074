/*
 * Runs the file operations handed out by system_update_files against real files: bounded reads,
 * replacing renames, removal, creation under a free name, folder syncing and file comparison. Each
 * test works in a temporary folder of its own and prepares it with the fixture's write_bytes, not
 * with the operations under test. The checks look at the returned status and, where something
 * could change on disk, at what is there afterwards.
 */
#include "app/update/update_files.h"

#include <gtest/gtest.h>

#include "tests/update/update_fixture.h"

namespace zelk {
namespace {

TEST(UpdateFilesRead, RefusesALargerFileBeforeReadingIt) {
  TemporaryFolder folder;
  const auto file = folder.path() / "update.json";
  // One byte more than the limit of 4096 passed below.
  write_bytes(file, Bytes(4097, 'x'));
  const FileRead read = system_update_files().read(file, 4096, 0);
  EXPECT_EQ(read.status, FileRead::Status::too_large);
  EXPECT_EQ(read.bytes.capacity(), 0u) << "nothing was allocated for it";
}

TEST(UpdateFilesRead, ReadsUpToTheLimitWithRoomToAppend) {
  TemporaryFolder folder;
  const auto file = folder.path() / "ZelkVoice.new";
  // Exactly as long as the limit, which must still be accepted.
  const Bytes bytes = random_program(4096);
  write_bytes(file, bytes);
  FileRead read = system_update_files().read(file, 4096, 7);
  ASSERT_EQ(read.status, FileRead::Status::ok);
  EXPECT_EQ(Bytes(read.bytes.begin(), read.bytes.end()), bytes);
  // The third argument of read asks for spare room: with 4096 + 7 bytes reserved, a caller can
  // append 7 bytes without the buffer being reallocated.
  EXPECT_GE(read.bytes.capacity(), 4096u + 7u);

  // Truncates the file to zero bytes. An empty file is a successful read without content, which a
  // caller can tell from a missing file by the status.
  write_bytes(file, {});
  read = system_update_files().read(file, 4096, 0);
  EXPECT_EQ(read.status, FileRead::Status::ok);
  EXPECT_TRUE(read.bytes.empty());
}

TEST(UpdateFilesRead, FailsOnAMissingFileOrAFolder) {
  TemporaryFolder folder;
  EXPECT_EQ(system_update_files().read(folder.path() / "missing", 4096, 0).status, FileRead::Status::failed);
  EXPECT_EQ(system_update_files().read(folder.path(), 4096, 0).status, FileRead::Status::failed);
}

TEST(UpdateFilesRename, ReplacesAnExistingTarget) {
  TemporaryFolder folder;
  write_bytes(folder.path() / "a", {'a'});
  write_bytes(folder.path() / "b", {'b'});
  const UpdateFiles files = system_update_files();
  EXPECT_TRUE(files.rename(folder.path() / "a", folder.path() / "b"));
  // The old content of "b" is gone, so the rename replaced the target and didn't need it removed
  // beforehand.
  EXPECT_EQ(read_bytes(folder.path() / "b"), Bytes{'a'});
  EXPECT_FALSE(files.rename(folder.path() / "a", folder.path() / "b")) << "the source is gone";
  files.remove(folder.path() / "b");
  files.remove(folder.path() / "b");  // a missing file is no error
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "b"));
}

ByteBuffer buffer(const Bytes& bytes) { return ByteBuffer(bytes.begin(), bytes.end()); }

TEST(UpdateFilesWriteNew, CreatesTheFileOnlyWhenTheNameIsFree) {
  TemporaryFolder folder;
  const auto file = folder.path() / "ZelkVoice.new";
  const Bytes bytes = random_program(150000);
  const UpdateFiles files = system_update_files();
  EXPECT_EQ(files.write_new(file, buffer(bytes)), NewFileWrite::written);
  EXPECT_EQ(read_bytes(file), bytes);

  // Taken: refused, and what is there stays as it was.
  EXPECT_EQ(files.write_new(file, buffer({'M', 'Z'})), NewFileWrite::exists);
  // The refused write had 2 bytes against the 150000 already there, so both a truncated and a
  // partly overwritten file would show up here.
  EXPECT_EQ(read_bytes(file), bytes);
  // No folder to create it in: failed, nothing made.
  EXPECT_EQ(files.write_new(folder.path() / "missing" / "ZelkVoice.new", buffer(bytes)), NewFileWrite::failed);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

#ifndef _WIN32
// A link under the name would let whoever made it choose where our bytes go.
TEST(UpdateFilesWriteNew, RefusesASymbolicLinkUnderTheName) {
  TemporaryFolder folder;
  const auto target = folder.path() / "elsewhere";
  // The link points to a name that doesn't exist. A check that follows links would take the name
  // for free, and the write would then create "elsewhere".
  std::filesystem::create_symlink(target, folder.path() / "ZelkVoice.new");
  EXPECT_EQ(system_update_files().write_new(folder.path() / "ZelkVoice.new", buffer({'M', 'Z'})), NewFileWrite::exists);
  EXPECT_FALSE(std::filesystem::exists(target));
}
#endif

TEST(UpdateFilesSyncFolder, SyncsAFolderAndFailsWithoutOne) {
  TemporaryFolder folder;
  const UpdateFiles files = system_update_files();
  EXPECT_TRUE(files.sync_folder(folder.path()));
#ifndef _WIN32
  // Checked on other systems than Windows; what Windows returns for a missing folder is left open
  // here.
  EXPECT_FALSE(files.sync_folder(folder.path() / "missing"));
#endif
}

TEST(UpdateFilesSameFile, ComparesFilesNotNames) {
  TemporaryFolder folder;
  write_bytes(folder.path() / "a", {'a'});
  write_bytes(folder.path() / "b", {'a'});
  const UpdateFiles files = system_update_files();
  // The extra "." makes the two paths differ as text while they lead to the same file.
  EXPECT_TRUE(files.same_file(folder.path() / "a", folder.path() / "." / "a"));
  EXPECT_FALSE(files.same_file(folder.path() / "a", folder.path() / "b")) << "same bytes, other file";
  // A path without a file equals nothing: the answer is false, not an exception.
  EXPECT_FALSE(files.same_file(folder.path() / "a", folder.path() / "missing"));
}

}  // namespace
}  // namespace zelk
