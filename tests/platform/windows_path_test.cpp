// The Windows build's own path type, against what std::filesystem says on Windows.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/path.h"

namespace zelk::platform {
namespace {

// Most answers are checked twice, against the literal in the row and against the library, so a
// wrong row shows up as well as a wrong Path.
TEST(WindowsPath, PartsAsStdFilesystemSeesThem) {
  struct Case {
    const wchar_t* path;
    const wchar_t* parent;
    const wchar_t* filename;
    bool absolute;
  };
  // A root is its own parent, and a trailing separator leaves an empty filename with the directory
  // as parent. A drive alone or a leading separator alone does not make a path absolute, hence
  // false for C:relative\x and \rooted\x.
  const Case cases[] = {
      {L"C:\\Users\\me\\AppData\\Local\\Zelk\\ZelkVoice.exe", L"C:\\Users\\me\\AppData\\Local\\Zelk", L"ZelkVoice.exe",
       true},
      {L"C:\\ZelkVoice.exe", L"C:\\", L"ZelkVoice.exe", true},
      {L"C:\\", L"C:\\", L"", true},
      {L"C:/Zelk/ZelkVoice.exe", L"C:/Zelk", L"ZelkVoice.exe", true},
      {L"C:\\Zelk\\\\ZelkVoice.exe", L"C:\\Zelk", L"ZelkVoice.exe", true},
      {L"C:\\Zelk\\", L"C:\\Zelk", L"", true},
      {L"ZelkVoice.exe", L"", L"ZelkVoice.exe", false},
      {L"", L"", L"", false},
      {L"C:relative\\x", L"C:relative", L"x", false},
      {L"\\rooted\\x", L"\\rooted", L"x", false},
      {L"\\\\server\\share\\Zelk\\ZelkVoice.exe", L"\\\\server\\share\\Zelk", L"ZelkVoice.exe", true},
      {L"\\\\server\\share\\ZelkVoice.exe", L"\\\\server\\share", L"ZelkVoice.exe", true},
      {L"\\\\?\\C:\\Zelk\\ZelkVoice.exe", L"\\\\?\\C:\\Zelk", L"ZelkVoice.exe", true},
  };
  for (const Case& c : cases) {
    const Path path{std::wstring(c.path)};
    const std::filesystem::path reference(c.path);
    EXPECT_EQ(path.parent_path().native(), c.parent) << path_to_utf8(path);
    EXPECT_EQ(path.parent_path().native(), reference.parent_path().native()) << path_to_utf8(path);
    EXPECT_EQ(path.has_parent_path(), reference.has_parent_path()) << path_to_utf8(path);
    EXPECT_EQ(path.filename().native(), c.filename) << path_to_utf8(path);
    EXPECT_EQ(path.is_absolute(), c.absolute) << path_to_utf8(path);
    // GCC 12's std::filesystem takes UNC and "\\?\" paths for relative ones; Windows does not.
    if (!c.absolute || c.path[0] != L'\\') {
      // \rooted\x also starts with a backslash but is not absolute, so it is still compared with
      // the library.
      EXPECT_EQ(path.is_absolute(), reference.is_absolute()) << path_to_utf8(path);
    }
  }
}

TEST(WindowsPath, JoinsNamesWithOneSeparator) {
  EXPECT_EQ((Path(L"C:\\Zelk") / "webview").native(), L"C:\\Zelk\\webview");
  // A separator that is already there is kept and no second one is added.
  EXPECT_EQ((Path(L"C:\\Zelk\\") / "webview").native(), L"C:\\Zelk\\webview");
  EXPECT_EQ((Path(L"C:\\") / "Zelk" / "startmenu").native(), L"C:\\Zelk\\startmenu");
  // C: without a separator means the current directory of that drive. Adding one would turn the
  // relative C:x into the absolute C:\x.
  EXPECT_EQ((Path(L"C:") / "x").native(), L"C:x");
  EXPECT_EQ((Path() / "x").native(), L"x");
}

TEST(WindowsPath, ComparesPartsNotSpellingsOfSeparators) {
  // The left side comes from narrow text and the right side from wide text, so these lines also
  // check that both constructors agree.
  EXPECT_EQ(Path("C:/Zelk/webview"), Path(L"C:\\Zelk\\webview"));
  EXPECT_EQ(Path("C:\\Zelk\\\\webview"), Path(L"C:\\Zelk\\webview"));
  EXPECT_EQ(Path("\\\\server\\share"), Path(L"//server/share"));
  // Case counts, although Windows file systems usually ignore it: two spellings of one directory
  // can compare unequal.
  EXPECT_FALSE(Path("C:\\Zelk") == Path(L"C:\\zelk"));
  EXPECT_FALSE(Path("C:\\Zelk") == Path(L"C:\\Zelk\\webview"));
}

TEST(WindowsPath, Utf8InAndOut) {
  const std::string name = "C:\\Zelk Grüße 日本\\ZelkVoice.exe";
  EXPECT_EQ(path_from_utf8(name).native(), L"C:\\Zelk Gr\u00fc\u00dfe \u65e5\u672c\\ZelkVoice.exe");
  EXPECT_EQ(path_to_utf8(path_from_utf8(name)), name);
}

}  // namespace
}  // namespace zelk::platform
