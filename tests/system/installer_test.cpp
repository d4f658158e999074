/*
 * Tests the installer first as a decision and then on a real disk. FakeSystem supplies the OS
 * calls for run_installer, which compares the final paths of installer and program, writes loader
 * and program, and starts the program with the handed-on arguments or shows an error. The path,
 * argument and file helpers behind those steps have tables or temporary folders of their own. The
 * last test runs the whole sequence with system_installer, where just the start and the error box
 * are replaced.
 */
#include "setup/installer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "app/core/folders.h"
#include "platform/command_line.h"
#include "platform/files.h"
#include "setup/installer_system.h"
#include "tests/support/files.h"
#include "tests/support/fs_path.h"
#include "tests/support/temp_folder.h"

namespace zelk::setup {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// The last name of a path.
std::string file_name(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

// Paths in the UTF-8 text the installer takes.
std::string text(const fs::path& path) { return path_to_utf8(path); }

// The real installer's final path of a file, as the text it compares.
std::optional<std::string> final_text(const fs::path& path) { return system_installer({}).final_path(text(path)); }

// A file system and process table in memory that records what the installer did.
struct FakeSystem {
  // Returned for a path whose last name is not the program's. By default it is set while
  // program_final is empty, which is the state before a first install, so the two do not count as
  // the same file.
  std::optional<std::string> installer_final{"/inst/ZelkVoiceSetup.exe"};
  std::optional<std::string> program_final;
  std::set<std::string> failing_writes;  // file names whose write fails
  bool program_exists = false;
  bool start_ok = true;

  // Attempts, not successes: a name is added before failing_writes is consulted, so a failed write
  // shows here too.
  std::vector<std::string> writes;
  std::vector<std::pair<std::string, std::vector<std::string>>> starts;
  std::vector<std::string> errors;

  // The callbacks hold a pointer to this fake, so it must outlive the returned system. They read
  // the fields when called, not when system() runs.
  InstallerSystem system() {
    InstallerSystem s;
    s.create_folders = [](const std::string&) {};
    s.final_path = [this](const std::string& path) -> std::optional<std::string> {
      if (file_name(path) == program_file_name) return program_final;
      return installer_final;
    };
    s.write_if_different = [this](const std::string& path, std::string_view) {
      writes.push_back(file_name(path));
      return failing_writes.count(file_name(path)) == 0;
    };
    // Gives one answer for every path. With the loader's write failing and this true, the outcome
    // is still setup_failed, so an existing program makes up for its own failed write but not for
    // the loader's.
    s.exists = [this](const std::string&) { return program_exists; };
    s.start = [this](const std::string& program, const std::vector<std::string>& arguments) {
      starts.emplace_back(program, arguments);
      return start_ok;
    };
    s.show_error = [this](const std::string& text) { errors.push_back(text); };
    return s;
  }
};

const InstallerPayloads payloads{"loader bytes", "program bytes"};
// The first entry is the installer's own name; the program must receive the other two without it.
const std::vector<std::string> arguments{"ZelkVoiceSetup.exe", "zelkvoice://pair/abc", "--tray"};

TEST(RunInstaller, DecidesBetweenStartAndTheTwoMessages) {
  const struct {
    const char* name;
    std::set<std::string> failing_writes;
    bool program_exists;
    bool start_ok;
    InstallerOutcome outcome;
    std::vector<std::string> errors;
  } cases[] = {
      {"both written", {}, false, true, InstallerOutcome::started, {}},
      {"running program cannot be replaced: the existing one is started",
       {"ZelkVoice.exe"},
       true,
       true,
       InstallerOutcome::started,
       {}},
      {"program neither written nor there",
       {"ZelkVoice.exe"},
       false,
       true,
       InstallerOutcome::setup_failed,
       {setup_failed_message}},
      {"loader in use and different",
       {"WebView2Loader.dll"},
       true,
       true,
       InstallerOutcome::setup_failed,
       {setup_failed_message}},
      {"start fails", {}, true, false, InstallerOutcome::start_failed, {start_failed_message}},
  };
  for (const auto& c : cases) {
    // A new fake for each case, so the recorded lists start out empty.
    FakeSystem fake;
    fake.failing_writes = c.failing_writes;
    fake.program_exists = c.program_exists;
    fake.start_ok = c.start_ok;
    EXPECT_EQ(run_installer("/data/Zelk", "/inst/ZelkVoiceSetup.exe", arguments, payloads, fake.system()), c.outcome)
        << c.name;
    // Both writes are attempted, loader first, whatever happens to the first.
    EXPECT_EQ(fake.writes, (std::vector<std::string>{"WebView2Loader.dll", "ZelkVoice.exe"})) << c.name;
    EXPECT_EQ(fake.errors, c.errors) << c.name;
    // A failed start was still attempted, so start_failed also expects one recorded start with the
    // full arguments.
    const bool started = c.outcome == InstallerOutcome::started || c.outcome == InstallerOutcome::start_failed;
    // Has to be an ASSERT: starts[0] below would read past the end of an empty list.
    ASSERT_EQ(fake.starts.size(), started ? 1u : 0u) << c.name;
    if (started) {
      EXPECT_EQ(fake.starts[0].first, join_path("/data/Zelk", "ZelkVoice.exe"));
      EXPECT_EQ(fake.starts[0].second, (std::vector<std::string>{"zelkvoice://pair/abc", "--tray"}));
    }
  }
}

TEST(RunInstaller, StartedAsTheProgramItselfDoesNothing) {
  FakeSystem fake;
  // Both final paths are now present and equal, which is how an installer saved under the
  // program's name and run from there looks. Going on would mean overwriting the file that is
  // running.
  fake.program_final = fake.installer_final;
  EXPECT_EQ(run_installer("/data/Zelk", "/x", arguments, payloads, fake.system()), InstallerOutcome::same_file);
  EXPECT_TRUE(fake.writes.empty());
  EXPECT_TRUE(fake.starts.empty());
  EXPECT_TRUE(fake.errors.empty());
}

// With neither a folder to write to nor a program to fall back on, the message must come without a
// single write attempt.
TEST(RunInstaller, WithoutADataFolderShowsTheSetupFailedMessage) {
  FakeSystem fake;
  EXPECT_EQ(run_installer(std::nullopt, "/x", arguments, payloads, fake.system()), InstallerOutcome::setup_failed);
  EXPECT_EQ(fake.errors, (std::vector<std::string>{setup_failed_message}));
  EXPECT_TRUE(fake.writes.empty());
}

// Both kinds of slash separate components and repeated ones count once, but a leading slash
// matters, so data/Zelk is not /data/Zelk. Letter case matters as well: zelkvoice.exe and
// ZelkVoice.exe differ.
TEST(IsSameFile, ComparesResolvedPathsComponentByComponent) {
  const std::string a = "/data/Zelk/ZelkVoice.exe";
  const struct {
    std::optional<std::string> b;
    bool same;
  } cases[] = {
      {"/data/Zelk/ZelkVoice.exe", true},
      {"\\data\\Zelk\\ZelkVoice.exe", true},
      {"/data//Zelk/ZelkVoice.exe", true},
      {"/data/Zelk/ZelkVoiceSetup.exe", false},
      {"/data/Zelk", false},
      {"data/Zelk/ZelkVoice.exe", false},
      {"/data/Zelk/zelkvoice.exe", false},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_same_file(a, c.b), c.same) << c.b.value_or("(nothing)");
  // Two paths that could not be resolved are not known to be one file, so a plain comparison of
  // the optionals, which would say equal, is not enough.
  EXPECT_FALSE(is_same_file(std::nullopt, std::nullopt));
}

// A trailing slash of either kind is kept and no second one added, even a backslash on Linux. An
// empty folder gives the bare name, since a separator in front would turn it into a path from the
// root.
TEST(JoinPath, PutsOneSeparatorBetween) {
  const std::string separator(1, platform::path_separator);
  EXPECT_EQ(join_path("/data", "Zelk"), "/data" + separator + "Zelk");
  EXPECT_EQ(join_path("/data/", "Zelk"), "/data/Zelk");
  EXPECT_EQ(join_path("C:\\Temp\\", "Zelk"), "C:\\Temp\\Zelk");
  EXPECT_EQ(join_path("", "Zelk"), "Zelk");
}

TEST(InstallerTargetFolder, LocalAppDataWhenAbsoluteElseTheTemporaryFolder) {
#ifdef _WIN32
  // temp ends in a separator, so the rows can write the expected folder as temp + "Zelk" on either
  // system.
  const std::string local = "C:\\Users\\a\\AppData\\Local", relative = "AppData\\Local", temp = "C:\\Temp\\";
#else
  const std::string local = "/home/a/.local", relative = "home/a", temp = "/tmp/";
#endif
  // The last row has a relative first choice and an empty second one: an empty temporary folder
  // counts as none, and the result is nothing rather than a bare "Zelk" below the working folder.
  const struct {
    std::optional<std::string> local_app_data, temp_folder, expected;
  } cases[] = {
      {local, temp, join_path(local, "Zelk")},     // LOCALAPPDATA comes first
      {std::nullopt, temp, temp + "Zelk"},         // unset
      {"", temp, temp + "Zelk"},                   // set but empty
      {relative, temp, temp + "Zelk"},             // relative: never below the working folder
      {std::nullopt, std::nullopt, std::nullopt},  // nowhere to go
      {relative, "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(installer_target_folder(c.local_app_data, c.temp_folder), c.expected)
        << c.local_app_data.value_or("(unset)") << " / " << c.temp_folder.value_or("(none)");
  }
}

TEST(HandedOnArguments, ArriveAsTheyWereGiven) {
  const struct {
    const char* installer_command_line;
    std::vector<std::string> expected;
  } cases[] = {
      {R"("C:\Users\A B\Downloads\ZelkVoiceSetup.exe")", {}},
      {R"(ZelkVoiceSetup.exe zelkvoice://pair/abc --tray)", {"zelkvoice://pair/abc", "--tray"}},
      {R"(setup.exe "with space" "say \"hi\"" C:\trailing\ "C:\folder with space\\" "")",
       {"with space", "say \"hi\"", "C:\\trailing\\", "C:\\folder with space\\", ""}},
      {R"(setup.exe a\\\"b "tab	in" ab"c d"e)", {"a\\\"b", "tab\tin", "abc de"}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> handed = handed_on_arguments(platform::split_command_line(c.installer_command_line));
    EXPECT_EQ(handed, c.expected) << c.installer_command_line;
    // What the program's command line is made of reads back as the same arguments.
    std::vector<std::string> line{"C:\\Zelk\\ZelkVoice.exe"};
    line.insert(line.end(), handed.begin(), handed.end());
    // Joining has to restore the quotes around blanks, tabs and the empty argument, and double a
    // backslash that ends a quoted one, or the split would merge, lose or change arguments.
    EXPECT_EQ(platform::split_command_line(platform::join_command_line(line)), line)
        << platform::join_command_line(line);
  }
}

class WriteIfDifferent : public ::testing::Test {
 protected:
  testing::TempFolder temp;
  // The length is given because the text has a zero byte at index 2; without it the string would
  // end after MZ. The 12 bytes are M, Z, 0, 1, a blank and the seven letters of program.
  const std::string payload = std::string("MZ\0\x01 program", 12);
};

TEST_F(WriteIfDifferent, LeavesAnIdenticalFileUntouched) {
  const fs::path file = temp.path() / "ZelkVoice.exe";
  write_file(file, payload);
  // 400 days back, so that a rewrite would show as a clear jump in the time.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(file, old_time);
  // Read back: the file system keeps times at its own precision.
  const auto before = fs::last_write_time(file);
  // True means that the file holds the payload, not that anything was written.
  EXPECT_TRUE(write_if_different(text(file), payload));
  EXPECT_EQ(fs::last_write_time(file), before) << "an identical file is never opened for writing";
}

TEST_F(WriteIfDifferent, ReplacesADifferentFileAndCreatesAMissingOne) {
  const fs::path file = temp.path() / "ZelkVoice.exe";
  // Longer and newer than the payload: only the bytes count, and the rest is cut off.
  write_file(file, payload + " and a newer build");
  EXPECT_TRUE(write_if_different(text(file), payload));
  EXPECT_EQ(read_file(file), payload);

  const fs::path missing = temp.path() / "WebView2Loader.dll";
  EXPECT_TRUE(write_if_different(text(missing), payload));
  EXPECT_EQ(read_file(missing), payload);
  // A missing file is not the same as an empty one: with an empty payload the file must still be
  // created.
  EXPECT_TRUE(write_if_different(text(temp.path() / "empty"), ""));
  EXPECT_TRUE(fs::exists(temp.path() / "empty"));
}

// A folder that the running user cannot write into; root is not stopped by permissions, so for it
// the read-only sysfs stands in.
fs::path read_only_folder(const fs::path& inside) {
#ifdef _WIN32
  (void)inside;
  // An empty path tells the callers to leave out their read-only case.
  return {};
#else
  const fs::path folder = inside / "read-only";
  fs::create_directories(folder);
  // Replaces the permissions, leaving no write bit: the folder can be listed and entered, but
  // nothing can be created in it.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  // The probe tries a real write instead of asking who the user is. If it fails, the folder is as
  // closed as intended and also still empty, so TempFolder can remove it through its writable
  // parent.
  if (!platform::write_file(folder / "probe", "x")) return folder;
  return "/sys";
#endif
}

TEST_F(WriteIfDifferent, FailsForATargetThatCannotBeWritten) {
  write_file(temp.path() / "plain-file", "x");
  fs::create_directories(temp.path() / "ZelkVoice.exe");
  std::vector<fs::path> targets{
      temp.path() / "ZelkVoice.exe",                    // a folder of that name
      temp.path() / "plain-file" / "ZelkVoice.exe",     // below a plain file
      temp.path() / "missing-folder" / "ZelkVoice.exe"  // in a folder that does not exist
  };
  if (const fs::path folder = read_only_folder(temp.path()); !folder.empty())
    targets.push_back(folder / "ZelkVoice.exe");
  // Each target fails for a different reason, and each must come back as false rather than as an
  // exception.
  for (const fs::path& target : targets) EXPECT_FALSE(write_if_different(text(target), payload)) << target;
}

TEST(FinalPath, NamesTheSameFileForDifferentSpellings) {
  testing::TempFolder temp;
  fs::create_directories(temp.path() / "Zelk");
  write_file(temp.path() / "Zelk" / "ZelkVoice.exe", "x");
  const auto direct = final_text(temp.path() / "Zelk" / "ZelkVoice.exe");
  ASSERT_TRUE(direct.has_value());
  EXPECT_TRUE(
      is_same_file(direct, final_text(temp.path() / "Zelk" / "." / ".." / "Zelk" / "ZelkVoice.exe")));
  // A final path exists only for something that is on disk, so before a first install the program
  // has none.
  EXPECT_FALSE(final_text(temp.path() / "Zelk" / "missing.exe").has_value());
  EXPECT_FALSE(is_same_file(direct, final_text(temp.path() / "Zelk")));
#ifndef _WIN32
  fs::create_directory_symlink(temp.path() / "Zelk", temp.path() / "link");
  // The link has to be followed for this to hold, since the two spellings differ in a folder name
  // and not just in dots.
  EXPECT_TRUE(is_same_file(direct, final_text(temp.path() / "link" / "ZelkVoice.exe")));
#endif
}

TEST(Folders, CreatedWithTheirParentsAndSeenToExist) {
  testing::TempFolder temp;
  const fs::path deep = temp.path() / "a" / "b c" / "Zelk";
  // The create_folders results are discarded throughout, so the test relies on what is on disk
  // before and after.
  EXPECT_FALSE(platform::path_exists(deep));
  (void)platform::create_folders(deep);
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_TRUE(platform::path_exists(deep));
  (void)platform::create_folders(deep);  // already there: nothing happens
  EXPECT_TRUE(fs::is_directory(deep));
  // A file where a folder should be stops it; the file stays.
  write_file(temp.path() / "file", "x");
  (void)platform::create_folders(temp.path() / "file" / "Zelk");
  EXPECT_EQ(read_file(temp.path() / "file"), "x");
  EXPECT_FALSE(platform::path_exists(temp.path() / "file" / "Zelk"));
}

TEST(IsAbsolutePath, AsTheOsReadsIt) {
  // On Windows a drive letter alone is not enough: C:Users depends on that drive's current folder,
  // and \Users on the current drive.
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {
#ifdef _WIN32
      {"C:\\Users", true},      {"c:/Users", true}, {"\\\\server\\share", true},
      {"//server/share", true}, {"C:Users", false}, {"\\Users", false},
      {"Users", false},         {"", false},
#else
      {"/home", true},
      {"home", false},
      {"./home", false},
      {"", false},
#endif
  };
  for (const auto& c : cases) EXPECT_EQ(platform::path_from_utf8(c.path).is_absolute(), c.absolute) << c.path;
}

TEST(SystemInstaller, WritesOnlyWhatDiffersAndStartsTheProgram) {
  testing::TempFolder temp;
  // Neither Local nor Zelk exists yet, so the first run has to create both before it can write.
  const fs::path data = temp.path() / "Local" / "Zelk";
  std::vector<std::string> errors;
  InstallerSystem system = system_installer([&](const std::string& text) { errors.push_back(text); });
  std::vector<std::vector<std::string>> starts;
  // No process is launched. Reading the file at this moment shows that the program was already
  // written in full when the start was asked for.
  system.start = [&](const std::string& program, const std::vector<std::string>& handed) {
    EXPECT_EQ(read_file(testing::fs_path(path_from_utf8(program))), "program v2");
    starts.push_back(handed);
    return true;
  };
  const InstallerPayloads v2{"loader", "program v2"};
  // setup.exe is never created, so it has no final path and cannot be taken for the program.
  EXPECT_EQ(run_installer(text(data), text(temp.path() / "setup.exe"), arguments, v2, system),
            InstallerOutcome::started);
  EXPECT_EQ(read_file(data / "WebView2Loader.dll"), "loader");

  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1000);
  fs::last_write_time(data / "WebView2Loader.dll", old_time);
  fs::last_write_time(data / "ZelkVoice.exe", old_time);
  // Taken from the disk after setting, as the file system may round old_time.
  const auto loader_time = fs::last_write_time(data / "WebView2Loader.dll");
  const auto program_time = fs::last_write_time(data / "ZelkVoice.exe");
  EXPECT_EQ(run_installer(text(data), text(temp.path() / "setup.exe"), arguments, v2, system),
            InstallerOutcome::started);
  EXPECT_EQ(fs::last_write_time(data / "WebView2Loader.dll"), loader_time);
  EXPECT_EQ(fs::last_write_time(data / "ZelkVoice.exe"), program_time);
  // The second run wrote nothing but still started the program: unchanged files do not make it a
  // same_file case.
  EXPECT_EQ(starts.size(), 2u);
  EXPECT_TRUE(errors.empty());

  // A data folder that cannot be written to and holds no program yet: the setup-failed message.
  if (const fs::path locked = read_only_folder(temp.path()); !locked.empty()) {
    // Zelk cannot be created below the locked folder, so both writes fail and no older program is
    // there to start. The count of starts therefore stays at two.
    EXPECT_EQ(run_installer(text(locked / "Zelk"), text(temp.path() / "setup.exe"), arguments, v2, system),
              InstallerOutcome::setup_failed);
    EXPECT_EQ(errors, (std::vector<std::string>{setup_failed_message}));
    EXPECT_EQ(starts.size(), 2u);
    errors.clear();
  }

  // The installer stored as the program and run from there: nothing written, nothing started.
  EXPECT_EQ(run_installer(text(data), text(data / "." / "ZelkVoice.exe"), arguments, {"other", "other"}, system),
            InstallerOutcome::same_file);
  // The payloads of that run were "other", so an unwanted write would show up here as changed
  // content.
  EXPECT_EQ(read_file(data / "ZelkVoice.exe"), "program v2");
  EXPECT_EQ(starts.size(), 2u);
}

}  // namespace
}  // namespace zelk::setup
