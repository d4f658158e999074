// create_shortcuts starts "powershell" with the script as one argument; the stand-in
// "powershell.exe" beside this test records the command line that Windows handed it.
#include <gtest/gtest.h>

#include <fstream>

#include "app/system/powershell_script.h"
#include "app/system/system_integration.h"
#include "platform/command_line.h"
#include "tests/support/temp_folder.h"
#include "tests/system/wine_support.h"

namespace zelk {
namespace {

TEST(ShortcutsUnderWine, PowershellReceivesExactlyTheSixArguments) {
  ASSERT_TRUE(std::filesystem::exists(testing::test_program_folder() / "powershell.exe"));
  const struct {
    std::string program;
    std::optional<std::string> folder;
    bool with_desktop;
  } cases[] = {
      {"C:\\Users\\Anna\\AppData\\Local\\Zelk\\ZelkVoice.exe", "C:\\Users\\Anna\\AppData\\Local\\Zelk", false},
      {"C:\\Users\\O\u2019Brien's \"x\"\\Zelk\\ZelkVoice.exe", "C:\\Users\\O\u2019Brien's \"x\"\\Zelk", true},
      {"C:\\ZelkVoice.exe", "C:\\", true},
      {"", std::nullopt, false},
  };
  testing::TempFolder temp;
  int run = 0;
  for (const auto& c : cases) {
    const std::filesystem::path record = temp.path() / ("record" + std::to_string(run++));
    testing::set_record_file(record);
    create_shortcuts(c.program, c.with_desktop);
    const auto line = testing::wait_for_record(record);
    ASSERT_TRUE(line.has_value()) << c.program;
    std::vector<std::string> expected{powershell_program};
    const auto arguments = shortcut_powershell_arguments(c.program, c.folder, c.with_desktop);
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(platform::split_command_line(*line), expected) << *line;
  }
}

// CREATE_NO_WINDOW gives a console program a console of its own; it must still write into ours.
TEST(ShortcutsUnderWine, PowershellWritesIntoOurStandardOutput) {
  testing::TempFolder temp;
  const std::filesystem::path output = temp.path() / "stdout";
  const std::filesystem::path record = temp.path() / "record";
  const HANDLE file = CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const HANDLE own = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, file);
  SetEnvironmentVariableW(L"ZELK_RECORD_STDOUT", L"1");
  testing::set_record_file(record);
  create_shortcuts("C:\\Zelk\\ZelkVoice.exe", false);
  SetStdHandle(STD_OUTPUT_HANDLE, own);
  SetEnvironmentVariableW(L"ZELK_RECORD_STDOUT", nullptr);
  const auto line = testing::wait_for_record(record);
  CloseHandle(file);
  ASSERT_TRUE(line.has_value());
  // The stand-in writes its standard output before its record.
  std::ifstream in(output, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(utf16_to_utf8(std::u16string(reinterpret_cast<const char16_t*>(raw.data()), raw.size() / 2)), *line);
}

// Only the standard handles go down: another inheritable handle of ours (a listening socket, say)
// must not stay open in the child after we closed it.
TEST(ShortcutsUnderWine, PowershellGetsNoOtherHandleOfOurs) {
  testing::TempFolder temp;
  const std::filesystem::path record = temp.path() / "record";
  const std::filesystem::path release = temp.path() / "release";
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0));
  SetEnvironmentVariableW(L"ZELK_RECORD_WAIT", release.c_str());
  testing::set_record_file(record);
  create_shortcuts("C:\\Zelk\\ZelkVoice.exe", false);
  SetEnvironmentVariableW(L"ZELK_RECORD_WAIT", nullptr);
  const bool recorded = testing::wait_for_record(record).has_value();
  // The stand-in now waits for the release file; if it held a copy of the write end, the pipe
  // would not break when ours is closed.
  CloseHandle(write_end);
  DWORD available = 0;
  const BOOL open = PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr);
  const DWORD error = GetLastError();
  std::ofstream(release) << "go";
  CloseHandle(read_end);
  ASSERT_TRUE(recorded);
  EXPECT_FALSE(open) << "the child holds our pipe";
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

}  // namespace
}  // namespace zelk
