/*
 * Checks the file helpers against real files in a temporary folder made anew by each test. Most
 * steps call a helper and then look at the disk by another route, such as testing::read_file, a
 * directory listing or stat, so a helper that merely reports success is caught. Besides the plain
 * case, the tests fix what counts as success when there is nothing to do, what a refused call must
 * leave untouched, and how a whole-file replacement differs from an edit in place. Steps within a
 * test build on each other, so their order matters. Links, modes and sharing are tested only on
 * the platform that has them.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include "tests/support/files.h"
#include "tests/support/fs_path.h"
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
  // Appending would give "112345", six bytes; the content and the size of 5 below both rule that
  // out.
  EXPECT_TRUE(write_file(file, "12345"));
  EXPECT_EQ(testing::read_file(temp.path() / "a" / "b" / "Zelk" / "startmenu"), "12345") << "replaced, not appended";
  EXPECT_EQ(size_of_file(file), std::optional<std::uint64_t>(5));
  unsigned char bytes[5] = {};
  EXPECT_TRUE(read_exactly(file, bytes, 5));
  EXPECT_EQ(std::string(bytes, bytes + 5), "12345");
  // The length must match exactly: of the 5 bytes, asking for 4 fails just as asking for 6 does,
  // so a caller learns that a file is not the size it expects.
  EXPECT_FALSE(read_exactly(file, bytes, 4)) << "the file holds more than was asked for";
  unsigned char more[6] = {};
  EXPECT_FALSE(read_exactly(file, more, 6)) << "the file holds less";

  EXPECT_TRUE(remove_file(file));
  EXPECT_FALSE(path_exists(file));
  EXPECT_TRUE(remove_file(file)) << "nothing there is nothing left";
  EXPECT_FALSE(size_of_file(file).has_value());
  // Zero bytes wanted from a missing file is still a failure, so an absent file is never taken for
  // an empty one.
  EXPECT_FALSE(read_exactly(file, bytes, 0));
}

TEST(Files, RemoveTreeTakesEverythingAndRemoveEmptyFolderOnlyAnEmptyOne) {
  testing::TempFolder temp;
  const Path data = temp.path() / "Zelk";
  ASSERT_TRUE(create_folders(data / "webview" / "EBWebView" / "Default"));
  ASSERT_TRUE(write_file(data / "webview" / "EBWebView" / "Default" / "Cookies", "session"));
  ASSERT_TRUE(write_file(data / "webview" / "top", "x"));
  ASSERT_TRUE(write_file(data / "notes.txt", "mine"));
  // Outside the tree, reached through a link inside it: it must stay.
  const Path outside = temp.path() / "outside";
  ASSERT_TRUE(create_folders(outside));
  ASSERT_TRUE(write_file(outside / "keep", "k"));
#ifndef _WIN32
  // The removal must delete this link as an entry and not walk through it, or "keep" would be
  // lost. Windows builds make no link, so there the later check of "keep" only shows that a
  // neighbouring folder is left alone.
  std::filesystem::create_directory_symlink(outside, data / "webview" / "link");
#endif

  // This has to run while the folder still holds notes.txt and webview. The same call succeeds
  // further down, once both have been removed.
  EXPECT_FALSE(remove_empty_folder(data)) << "it holds files";
  EXPECT_TRUE(path_exists(data / "notes.txt"));
  EXPECT_TRUE(remove_tree(data / "webview"));
  EXPECT_FALSE(path_exists(data / "webview"));
  EXPECT_EQ(read_file(outside / "keep"), std::optional<std::string>("k"));
  EXPECT_TRUE(remove_tree(data / "webview")) << "nothing there is nothing left";

  EXPECT_TRUE(remove_file(data / "notes.txt"));
  EXPECT_TRUE(remove_empty_folder(data));
  EXPECT_FALSE(path_exists(data));
  EXPECT_TRUE(remove_empty_folder(data)) << "gone already";
  EXPECT_TRUE(can_be_deleted(outside / "keep"));
  EXPECT_TRUE(can_be_deleted(data / "missing")) << "nothing there can go";
}

#ifdef _WIN32
TEST(Files, AFileHeldWithoutShareDeleteCannotBeDeleted) {
  testing::TempFolder temp;
  const Path file = temp.path() / "WebView2Loader.dll";
  ASSERT_TRUE(write_file(file, "loader"));
  // Windows allows a delete only if every open handle shares it. The first pass shares reading
  // alone, so the answer must be false; the second adds FILE_SHARE_DELETE, so it must be true. The
  // expected value is computed from that bit.
  for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}}) {
    const HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(can_be_deleted(file), (share & FILE_SHARE_DELETE) != 0) << share;
    // Closed in each pass, so that the next open and the check after the loop meet no earlier
    // handle.
    CloseHandle(held);
  }
  EXPECT_TRUE(can_be_deleted(file));
  EXPECT_TRUE(path_exists(file)) << "asking deletes nothing";
}
#endif

TEST(Files, AFileWhereAFolderShouldBeStopsTheFolders) {
  testing::TempFolder temp;
  testing::write_file(temp.path() / "file", "x");
  EXPECT_FALSE(create_folders(temp.path() / "file" / "Zelk"));
  // An existing folder counts as success, but an existing file of that name does not: true means
  // that a folder stands there.
  EXPECT_FALSE(create_folders(temp.path() / "file"));
  EXPECT_FALSE(size_of_file(Path(temp.path())).has_value()) << "a folder has no file size";
}

TEST(Files, SameFileSeesThroughOtherSpellings) {
  testing::TempFolder temp;
  testing::write_file(temp.path() / "ZelkVoice.exe", "x");
  testing::write_file(temp.path() / "other.exe", "x");
  EXPECT_TRUE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "." / "ZelkVoice.exe"));
  EXPECT_FALSE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "other.exe"));
  // A path that does not exist matches nothing, even though the other one does.
  EXPECT_FALSE(same_file(temp.path() / "ZelkVoice.exe", temp.path() / "missing.exe"));
#ifdef _WIN32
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
  // A directory iterator gives no fixed order; sorting lets callers compare with a literal list.
  // Only the folder's own entries are listed, not those below them.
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
  // A helper file left over from either write would show up as a second name.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"ZelkVoice.desktop"});
#ifndef _WIN32
  // The first write asked for FileMode::data, so 0755 shows that a replacement takes the mode of
  // the latest call and does not keep the old one.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::mask, std::filesystem::perms(0755));
#endif

  // A folder under the name cannot be replaced by a file: nothing new is left beside it.
  std::filesystem::create_directories(folder / "taken");
  EXPECT_FALSE(write_file_atomically(folder / "taken", "x", FileMode::data));
  // Sorting goes by byte value, so the capital Z comes before the small t.
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"ZelkVoice.desktop", "taken"}));
}

TEST(Files, WriteNewRefusesATakenNameAndReadsBackWhole) {
  testing::TempFolder temp;
  const std::filesystem::path file = temp.path() / "ZelkVoice.new.exe";
  // The zero byte in the middle shows whether reading stops early: text handling that ends at a
  // zero would return 2 of the 4 bytes.
  const unsigned char bytes[] = {'M', 'Z', 0, 1};
  EXPECT_EQ(write_new_file(file, bytes, sizeof bytes), NewFileWrite::written);
  // Offers only 2 bytes, so that a write which went through after all would leave "MZ" and fail
  // the next check.
  EXPECT_EQ(write_new_file(file, bytes, 2), NewFileWrite::exists);
  EXPECT_EQ(read_file(file), std::optional<std::string>(std::string("MZ\0\1", 4))) << "untouched by the refused write";
  // Unlike write_file_atomically, this call does not make the missing parent folder.
  EXPECT_EQ(write_new_file(temp.path() / "missing" / "x.exe", bytes, 1), NewFileWrite::failed);
  EXPECT_FALSE(read_file(temp.path() / "missing.exe").has_value());
}


TEST(Files, EditInPlaceWritesIntoTheSameFile) {
  // Where the new text is shorter, the old tail must be cut off. In the first case 16 bytes become
  // 12; without the cut the last 4 would remain and "z=3" would stand there twice. The "\r\n" case
  // shows that line ends reach the edit unconverted.
  const struct {
    const char* name;
    std::string before;
    std::string after;
    FileEdit outcome;
  } cases[] = {
      {"a line out of the middle", "[a]\nx=1\ny=2\nz=3\n", "[a]\nx=1\nz=3\n", FileEdit::rewritten},
      {"a line added at the end", "[a]\nx=1\n", "[a]\nx=1\ny=2\n", FileEdit::rewritten},
      {"the first byte changed", "abc", "xbc", FileEdit::rewritten},
      {"emptied", "x=1\n", "", FileEdit::rewritten},
      {"from empty", "", "x=1\n", FileEdit::rewritten},
      {"the same bytes", "x=1\r\n", "x=1\r\n", FileEdit::unchanged},
      {"larger than one read", std::string(40000, 'a') + "tail", std::string(39999, 'a') + "tail", FileEdit::rewritten},
  };
  for (const auto& c : cases) {
    testing::TempFolder temp;
    const std::filesystem::path file = temp.path() / "mimeapps.list";
    ASSERT_TRUE(write_file(file, c.before));
    std::string seen;
    // Keeps what the edit was given, to prove that it received the whole old content, also for the
    // 40004-byte file.
    EXPECT_EQ(edit_file_in_place(file, [&](const std::string& text) {
                seen = text;
                return c.after;
              }),
              c.outcome)
        << c.name;
    EXPECT_EQ(seen, c.before) << c.name;
    EXPECT_EQ(testing::read_file(file), c.after) << c.name;
    EXPECT_EQ(names_in(temp.path()), std::vector<std::string>{"mimeapps.list"}) << c.name << ": nothing beside it";
  }
}

TEST(Files, EditInPlaceOfNothingOrOfNoPlainFile) {
  testing::TempFolder temp;
  // With nothing to edit, the callback must not run at all. ADD_FAILURE records the call without
  // stopping the test, so the remaining cases are still checked.
  const auto never = [](const std::string&) -> std::string {
    ADD_FAILURE() << "edit called";
    return {};
  };
  EXPECT_EQ(edit_file_in_place(temp.path() / "missing", never), FileEdit::missing);
  EXPECT_EQ(edit_file_in_place(temp.path() / "no" / "folder", never), FileEdit::missing);
  std::filesystem::create_directories(temp.path() / "folder");
  EXPECT_EQ(edit_file_in_place(temp.path() / "folder", never), FileEdit::failed);
  EXPECT_TRUE(std::filesystem::is_directory(temp.path() / "folder"));
}

#ifndef _WIN32
// What a rename over the name would lose: the link, the other names of the file, its mode and
// owner. A fifo is refused at once, not waited on.
TEST(Files, EditInPlaceKeepsLinksModeAndOwner) {
  testing::TempFolder temp;
  const std::filesystem::path real = temp.path() / "dotfiles" / "mimeapps.list";
  const std::filesystem::path link = temp.path() / "config" / "mimeapps.list";
  const std::filesystem::path hard = temp.path() / "dotfiles" / "backup.list";
  std::filesystem::create_directories(real.parent_path());
  std::filesystem::create_directories(link.parent_path());
  ASSERT_TRUE(write_file(real, "x=1\ny=2\n"));
  // The mode is set explicitly, so the later check for 0600 does not depend on the umask of
  // whoever runs the test.
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  // Root may give the file away: then the owner must stay someone else.
  const uid_t owner = ::geteuid() == 0 ? 4242 : ::geteuid();
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(real.c_str(), owner, owner), 0);
  }
  // Both names share one inode. An edit in place shows through this one too, while a rename over
  // the other name would leave the old text here.
  std::filesystem::create_hard_link(real, hard);
  // A relative target is resolved from the link's own folder, "config", hence the step up.
  std::filesystem::create_symlink("../dotfiles/mimeapps.list", link);
  struct stat before {};
  ASSERT_EQ(::stat(real.c_str(), &before), 0);

  EXPECT_EQ(edit_file_in_place(link, [](const std::string&) { return std::string("x=1\n"); }), FileEdit::rewritten);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(testing::read_file(hard), "x=1\n");
  struct stat after {};
  ASSERT_EQ(::stat(real.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0600u);
  EXPECT_EQ(after.st_uid, owner);
  EXPECT_EQ(names_in(real.parent_path()), (std::vector<std::string>{"backup.list", "mimeapps.list"}));

  const std::filesystem::path fifo = temp.path() / "fifo";
  // Opening a fifo for reading normally blocks until a writer comes, and none ever does here, so a
  // plain open would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(edit_file_in_place(fifo, [](const std::string& text) { return text + "x"; }), FileEdit::failed);
  // The link itself exists but its target does not: that counts as missing, and the edit is not
  // called upon to create the target.
  std::filesystem::create_symlink("nowhere", temp.path() / "dangling");
  EXPECT_EQ(edit_file_in_place(temp.path() / "dangling", [](const std::string& text) { return text + "x"; }),
            FileEdit::missing);
}
#endif

}  // namespace
}  // namespace zelk::platform
