// The installer's file access and program start as Windows does them, under Wine: files that a
// running program holds open, and arguments that must arrive as they were given.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>

#include "app/core/folders.h"
#include "platform/command_line.h"
#include "setup/installer.h"
#include "setup/installer_system.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"
#include "tests/system/wine_support.h"

namespace zelk::setup {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The calls under test take paths as UTF-8 strings, while the tests build them as fs::path.
std::string text(const fs::path& path) { return path_to_utf8(path); }

// Holds a file open for reading as a running program would, sharing only what `share` allows.
class HeldOpen {
 public:
  // OPEN_EXISTING means the file must be written before it is held. The handle lasts as long as
  // the object, and so does the limit that `share` puts on later opens.
  HeldOpen(const fs::path& path, DWORD share)
      : handle_(
            CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~HeldOpen() {
    if (valid()) CloseHandle(handle_);
  }
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null, so a null check would let a
  // failed open pass. Tests assert this first, since without a real hold they would prove nothing.
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

TEST(InstallerUnderWine, AFileHeldOpenWithoutShareWrite) {
  testing::TempFolder temp;
  const fs::path file = temp.path() / "WebView2Loader.dll";
  write_file(file, "loader v1");
  // Declared after `temp`, so the handle closes before the folder object is destroyed.
  HeldOpen held(file, FILE_SHARE_READ);
  ASSERT_TRUE(held.valid());
  // Still readable, so an identical file is fine; a different one cannot be written.
  EXPECT_TRUE(write_if_different(text(file), "loader v1"));
  EXPECT_FALSE(write_if_different(text(file), "loader v2"));
  // The refused write must not have truncated or partly changed the file either.
  EXPECT_EQ(read_file(file), "loader v1");

  // A holder that shares writing does not stand in the way.
  const fs::path shared = temp.path() / "shared.dll";
  write_file(shared, "v1");
  HeldOpen held_shared(shared, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  EXPECT_TRUE(write_if_different(text(shared), "v2"));
  EXPECT_EQ(read_file(shared), "v2");
}

TEST(InstallerUnderWine, SameFileGuardSeesThroughOtherSpellings) {
  testing::TempFolder temp;
  fs::create_directories(temp.path() / "Zelk");
  write_file(temp.path() / "Zelk" / "ZelkVoice.exe", "x");
  const auto system = system_installer([](const std::string&) {});
  const auto a = system.final_path(text(temp.path() / "Zelk" / "ZelkVoice.exe"));
  // Without a resolved path here, the comparisons below would say nothing about spelling.
  ASSERT_TRUE(a.has_value());
  // Differs in letter case and has an extra "." component; the next line uses forward slashes, one
  // of them doubled.
  EXPECT_TRUE(is_same_file(a, system.final_path(text(temp.path() / "ZELK" / "." / "zelkvoice.EXE"))));
  EXPECT_TRUE(is_same_file(a, system.final_path(text(temp.path()) + "/Zelk//ZelkVoice.exe")));
  // The folder that contains the file must not count as the file.
  EXPECT_FALSE(is_same_file(a, system.final_path(text(temp.path() / "Zelk"))));
}

class InstallerStart : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data);
    // The program in place is the recording stand-in, so its start can be seen.
    fs::copy_file(zelk::testing::test_program_folder() / "powershell.exe", data / "ZelkVoice.exe");
    write_file(data / "WebView2Loader.dll", "loader");
    zelk::testing::set_record_file(record);
  }
  // `data` and `record` are initialised from `temp`, so it has to stay declared before them.
  zelk::testing::TempFolder temp;
  fs::path data = temp.path() / "Local" / "Zelk";
  fs::path record = temp.path() / "record";
  std::vector<std::string> errors;
  // The callback keeps `this` and appends to `errors`, which lets a test compare the exact
  // messages shown. GoogleTest builds a new fixture for each test, so the list starts empty.
  InstallerSystem system = system_installer([this](const std::string& text) { errors.push_back(text); });
};

TEST_F(InstallerStart, RunningProgramIsStartedWithTheArgumentsIntact) {
  const std::string installer_line =
      R"("C:\Users\A B\Downloads\ZelkVoiceSetup.exe" zelkvoice://pair/abc "with space" "say \"hi\"" C:\end\ "C:\dir with space\\" "" --tray)";
  const std::string program_before = read_file(data / "ZelkVoice.exe");
  // Sharing only reading blocks the write of "a newer program", so the installer has to start the
  // copy already in place.
  HeldOpen running(data / "ZelkVoice.exe", FILE_SHARE_READ);
  ASSERT_TRUE(running.valid());

  EXPECT_EQ(run_installer(text(data), text(temp.path() / "ZelkVoiceSetup.exe"),
                          platform::split_command_line(installer_line), {"loader", "a newer program"}, system),
            InstallerOutcome::started);
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(read_file(data / "ZelkVoice.exe"), program_before);

  const auto line = zelk::testing::wait_for_record(record);
  ASSERT_TRUE(line.has_value());
  const std::vector<std::string> arrived = platform::split_command_line(*line);
  // Guards both arrived[0] and begin() + 1 below.
  ASSERT_FALSE(arrived.empty());
  EXPECT_EQ(fs::path(arrived[0]).filename(), "ZelkVoice.exe");
  // Element 0 is left out because the installer's own path is replaced by the program's;
  // everything after it must match in order, the empty argument included.
  EXPECT_EQ(std::vector<std::string>(arrived.begin() + 1, arrived.end()),
            (std::vector<std::string>{"zelkvoice://pair/abc", "with space", "say \"hi\"", "C:\\end\\",
                                      "C:\\dir with space\\", "", "--tray"}))
      << *line;
}

TEST_F(InstallerStart, LoaderInUseAndDifferentGivesTheSetupFailedMessage) {
  HeldOpen loaded(data / "WebView2Loader.dll", FILE_SHARE_READ);
  ASSERT_TRUE(loaded.valid());
  // Passing the program's present bytes leaves the loader as the only file that differs, so the
  // failure can come from nothing else.
  const std::string program = read_file(data / "ZelkVoice.exe");
  EXPECT_EQ(run_installer(text(data), text(temp.path() / "ZelkVoiceSetup.exe"), {"setup.exe"}, {"new loader", program},
                          system),
            InstallerOutcome::setup_failed);
  EXPECT_EQ(errors, (std::vector<std::string>{setup_failed_message}));
  EXPECT_FALSE(zelk::testing::wait_for_record(record, 20).has_value()) << "nothing was started";
}

// Nothing is held open here and the loader matches the one from SetUp, so both files pass and only
// the start itself can fail.
TEST_F(InstallerStart, AProgramThatCannotStartGivesTheStartFailedMessage) {
  // Written completely, but not a program.
  EXPECT_EQ(run_installer(text(data), text(temp.path() / "ZelkVoiceSetup.exe"), {"setup.exe"},
                          {"loader", "not a program"}, system),
            InstallerOutcome::start_failed);
  EXPECT_EQ(errors, (std::vector<std::string>{start_failed_message}));
}

}  // namespace
}  // namespace zelk::setup
