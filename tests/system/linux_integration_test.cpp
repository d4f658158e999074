// The desktop entries as a freedesktop desktop reads them: GLib's key-file reader, xdg-mime and a
// real launch through gio. Every test runs in a temporary HOME with its own XDG folders.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/system/desktop_entry.h"
#include "app/system/system_integration.h"
#include "app/system/uninstall_integration.h"
#include "tests/support/command_output.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

void write_file(const fs::path& path, const std::string& text,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, perms);
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// desktop-file-validate's complaints; its warnings about a key's looks are no errors.
std::string validation_errors(const fs::path& path) {
  const std::string out = testing::command_output("desktop-file-validate " + shell_quoted(path.string()) + " 2>&1");
  return out.find("error") == std::string::npos ? std::string() : out;
}

ino_t inode_of(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// One parsed entry: the [Desktop Entry] group as GLib's key-file reader sees it.
struct Entry {
  bool loaded = false;
  std::map<std::string, std::string> keys;
  // Exec with its field codes expanded (%u by `uri`, %% by %) and split as the Desktop Entry
  // rules say, which for double quotes are the shell's.
  std::vector<std::string> exec_argv;
};

Entry parse_entry(const fs::path& path, const std::string& uri = "zelkvoice://pair/t0k3n") {
  Entry entry;
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  entry.loaded = g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error) &&
                 g_key_file_has_group(file, "Desktop Entry");
  if (error) g_error_free(error);
  if (entry.loaded) {
    gsize count = 0;
    gchar** keys = g_key_file_get_keys(file, "Desktop Entry", &count, nullptr);
    for (gsize i = 0; i < count; ++i) {
      gchar* value = g_key_file_get_string(file, "Desktop Entry", keys[i], nullptr);
      if (value) entry.keys[keys[i]] = value;
      g_free(value);
    }
    g_strfreev(keys);
  }
  g_key_file_free(file);

  const std::string exec = entry.keys["Exec"];
  std::string expanded;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '%' && i + 1 < exec.size()) {
      const char code = exec[++i];
      if (code == '%') expanded += '%';
      if (code == 'u') expanded += shell_quoted(uri);
      continue;
    }
    expanded += exec[i];
  }
  gint argc = 0;
  gchar** argv = nullptr;
  if (g_shell_parse_argv(expanded.c_str(), &argc, &argv, nullptr)) {
    for (gint i = 0; i < argc; ++i) entry.exec_argv.emplace_back(argv[i]);
    g_strfreev(argv);
  }
  return entry;
}

class LinuxIntegration : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : saved_names) {
      if (const char* value = std::getenv(name)) saved[name] = value;
    }
    home = temp.path() / "home";
    data_home = temp.path() / "data";
    config_home = temp.path() / "config";
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
    // Nothing of the machine's own entries takes part.
    fs::create_directories(temp.path() / "system");
    setenv("XDG_DATA_DIRS", (temp.path() / "system").c_str(), 1);
    setenv("XDG_CONFIG_DIRS", (temp.path() / "system").c_str(), 1);
    for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID",
                             "XDG_MENU_PREFIX", "DISPLAY", "WAYLAND_DISPLAY"}) {
      unsetenv(name);
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
  void TearDown() override {
    for (const char* name : saved_names) {
      const auto it = saved.find(name);
      if (it == saved.end()) {
        unsetenv(name);
      } else {
        setenv(name, it->second.c_str(), 1);
      }
    }
  }

  // An executable that writes its arguments, one a line, to `record`.
  fs::path make_recording_program(const fs::path& folder, const std::string& name) {
    const fs::path program = folder / name;
    write_file(program,
               "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > " + shell_quoted(record.string() + ".part") + " && mv " +
                   shell_quoted(record.string() + ".part") + " " + shell_quoted(record.string()) + "\n",
               fs::perms::owner_all);
    return program;
  }

  // Files the atomic writes may have left behind.
  std::vector<fs::path> temporary_leftovers() {
    std::vector<fs::path> found;
    for (const fs::path& root : {data_home, config_home, home}) {
      if (!fs::exists(root)) continue;
      for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.path().filename().string().rfind(".", 0) == 0 && item.path().filename() != ".local") {
          found.push_back(item.path());
        }
      }
    }
    return found;
  }

  static constexpr const char* saved_names[] = {"HOME",
                                                "XDG_DATA_HOME",
                                                "XDG_CONFIG_HOME",
                                                "XDG_DATA_DIRS",
                                                "XDG_CONFIG_DIRS",
                                                "XDG_CURRENT_DESKTOP",
                                                "DESKTOP_SESSION",
                                                "KDE_FULL_SESSION",
                                                "GNOME_DESKTOP_SESSION_ID",
                                                "XDG_MENU_PREFIX",
                                                "DISPLAY",
                                                "WAYLAND_DISPLAY",
                                                "DBUS_SESSION_BUS_ADDRESS"};
  std::map<std::string, std::string> saved;
  testing::TempFolder temp;
  fs::path home, data_home, config_home;
  fs::path record = temp.path() / "record";
};

// Paths that the Exec quoting must carry: spaces, both quotes, shell and field-code characters.
const std::vector<std::string> odd_folder_names = {"Zelk Voice", "it's \"quoted\"", "100% $HOME `id` back\\slash",
                                                   "semi;colon & (parens) *?#~<>|"};

TEST_F(LinuxIntegration, UrlHandlerEntryParsesAndRunsTheProgramWithTheLink) {
  for (const std::string& name : odd_folder_names) {
    const std::string program = (temp.path() / name / "zelkvoice").string();
    register_url_protocol(program);
    const Entry entry = parse_entry(data_home / "applications" / url_handler_entry_name);
    ASSERT_TRUE(entry.loaded) << name;
    EXPECT_EQ(validation_errors(data_home / "applications" / url_handler_entry_name), "");
    EXPECT_EQ(entry.keys.at("Type"), "Application");
    EXPECT_EQ(entry.keys.at("MimeType"), "x-scheme-handler/zelkvoice;");
    EXPECT_EQ(entry.keys.at("NoDisplay"), "true");
    EXPECT_EQ(entry.exec_argv, (std::vector<std::string>{program, "zelkvoice://pair/t0k3n"})) << name;
  }
  EXPECT_TRUE(temporary_leftovers().empty());
}

TEST_F(LinuxIntegration, GioLaunchesTheHandlerWithTheLinkAsOneArgument) {
  // GLib finds the program with the Exec line unexpanded, so a "%" in its path would keep it from
  // launching; every other odd character is part of this path.
  const fs::path folder = temp.path() / "Zelk Voice" / "it's \"q\" $HOME `id` back\\slash ;&()";
  fs::create_directories(folder);
  const fs::path program = make_recording_program(folder, "zelk voice");
  register_url_protocol(program.string());
  const std::string entry = (data_home / "applications" / url_handler_entry_name).string();
  const std::string link = "zelkvoice://pair/abc_DEF-123";
  ASSERT_EQ(std::system(("gio launch " + shell_quoted(entry) + " " + shell_quoted(link) + " >/dev/null 2>&1").c_str()),
            0);
  for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(read_file(record), program.string() + "\n" + link + "\n");
}

TEST_F(LinuxIntegration, BecomesTheDefaultHandlerAndKeepsOtherEntries) {
  const fs::path program = make_recording_program(temp.path(), "zelkvoice");
  // Someone else's handler for the scheme, with a higher preference, and a browser for text/html.
  write_file(data_home / "applications" / "other-zelk.desktop",
             "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\nInitialPreference=9\n"
             "MimeType=x-scheme-handler/zelkvoice;\n");
  write_file(data_home / "applications" / "browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Browser\nExec=/bin/true %u\nMimeType=text/html;\n");
  const std::string before =
      "# my settings\n[Default "
      "Applications]\ntext/html=browser.desktop\nx-scheme-handler/zelkvoice=other-zelk.desktop\n"
      "\n[Added Associations]\ntext/html=browser.desktop;\n";
  write_file(config_home / "mimeapps.list", before);

  register_url_protocol(program.string());
  EXPECT_EQ(read_file(config_home / "mimeapps.list"),
            "# my settings\n[Default Applications]\ntext/html=browser.desktop\n"
            "x-scheme-handler/zelkvoice=zelkvoice-url-handler.desktop;\n\n[Added "
            "Associations]\ntext/html=browser.desktop;\n");
  EXPECT_EQ(testing::command_output("xdg-mime query default x-scheme-handler/zelkvoice"), "zelkvoice-url-handler.desktop\n");
  EXPECT_EQ(testing::command_output("xdg-mime query default text/html"), "browser.desktop\n");

  // The next start from the same place leaves both files as they are.
  const fs::path handler = data_home / "applications" / url_handler_entry_name;
  const ino_t handler_inode = inode_of(handler), list_inode = inode_of(config_home / "mimeapps.list");
  register_url_protocol(program.string());
  EXPECT_EQ(inode_of(handler), handler_inode);
  EXPECT_EQ(inode_of(config_home / "mimeapps.list"), list_inode);

  // The next start with the program moved re-points the entry.
  const fs::path moved = make_recording_program(temp.path(), "zelkvoice-moved");
  register_url_protocol(moved.string());
  EXPECT_EQ(parse_entry(data_home / "applications" / url_handler_entry_name).exec_argv.at(0), moved.string());
  EXPECT_EQ(testing::command_output("xdg-mime query default x-scheme-handler/zelkvoice"), "zelkvoice-url-handler.desktop\n");
  EXPECT_TRUE(temporary_leftovers().empty());
}

TEST_F(LinuxIntegration, MimeappsListWithoutFileOrAsALinkOrUnreadable) {
  // No file yet: one is made.
  register_url_protocol("/opt/zelk/zelkvoice");
  EXPECT_EQ(read_file(config_home / "mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/zelkvoice=zelkvoice-url-handler.desktop;\n");

  // A link (as dotfile managers make) stays a link; the file it names is updated.
  const fs::path real = temp.path() / "dotfiles" / "mimeapps.list";
  write_file(real, "[Default Applications]\ntext/html=browser.desktop\n");
  fs::remove(config_home / "mimeapps.list");
  fs::create_symlink(real, config_home / "mimeapps.list");
  register_url_protocol("/opt/zelk/zelkvoice");
  EXPECT_TRUE(fs::is_symlink(config_home / "mimeapps.list"));
  EXPECT_EQ(read_file(real),
            "[Default Applications]\ntext/html=browser.desktop\n"
            "x-scheme-handler/zelkvoice=zelkvoice-url-handler.desktop;\n");

  // One that cannot be read is not replaced by a list of our line alone.
  fs::remove(config_home / "mimeapps.list");
  fs::create_directories(config_home / "mimeapps.list");
  register_url_protocol("/opt/zelk/zelkvoice");
  EXPECT_TRUE(fs::is_directory(config_home / "mimeapps.list"));
}

// A file where the applications folder should be: the handler entry cannot be written, so no
// default may name it (links would find no handler at all), and the user's list stays as it was.
TEST_F(LinuxIntegration, NoDefaultHandlerLineForAnEntryThatCouldNotBeWritten) {
  write_file(data_home / "applications", "not a folder");
  for (const char* before : {"", "[Default Applications]\ntext/html=browser.desktop\n"}) {
    fs::remove(config_home / "mimeapps.list");
    if (*before != '\0') write_file(config_home / "mimeapps.list", before);
    register_url_protocol("/opt/zelk/zelkvoice");
    EXPECT_EQ(fs::exists(config_home / "mimeapps.list"), *before != '\0') << before;
    if (*before != '\0') {
      EXPECT_EQ(read_file(config_home / "mimeapps.list"), before);
    }
  }
  EXPECT_TRUE(temporary_leftovers().empty());
}

TEST_F(LinuxIntegration, ShortcutsGoToTheMenuAndOnRequestToTheDesktop) {
  const fs::path folder = temp.path() / "it's a \"folder\" 100%";
  fs::create_directories(folder);
  const std::string program = (folder / "zelkvoice").string();
  write_file(folder / "zelkvoice.png", "PNG icon bytes");

  create_shortcuts(program, false);
  const Entry launcher = parse_entry(data_home / "applications" / launcher_entry_name);
  ASSERT_TRUE(launcher.loaded);
  EXPECT_EQ(validation_errors(data_home / "applications" / launcher_entry_name), "");
  EXPECT_EQ(launcher.keys.at("Type"), "Application");
  EXPECT_EQ(launcher.keys.at("Name"), "ZelkVoice");
  EXPECT_EQ(launcher.keys.at("Icon"), "zelkvoice");
  EXPECT_EQ(launcher.keys.at("Path"), folder.string());
  EXPECT_EQ(launcher.exec_argv, std::vector<std::string>{program});
  EXPECT_EQ(launcher.keys.count("NoDisplay"), 0u);
  EXPECT_EQ(read_file(data_home / "icons" / "hicolor" / "64x64" / "apps" / "zelkvoice.png"), "PNG icon bytes");
  EXPECT_FALSE(fs::exists(home / "Desktop" / launcher_entry_name)) << "the first run makes the menu entry only";

  // The desktop folder by default, and marked executable.
  create_shortcuts(program, true);
  const fs::path on_desktop = home / "Desktop" / launcher_entry_name;
  EXPECT_EQ(read_file(on_desktop), read_file(data_home / "applications" / launcher_entry_name));
  EXPECT_NE(fs::status(on_desktop).permissions() & fs::perms::owner_exec, fs::perms::none);

  // The desktop folder that user-dirs.dirs names; an existing launcher is replaced.
  write_file(config_home / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n");
  write_file(home / "Schreibtisch" / launcher_entry_name, "old");
  create_shortcuts(program, true);
  const Entry desk = parse_entry(home / "Schreibtisch" / launcher_entry_name);
  ASSERT_TRUE(desk.loaded);
  EXPECT_EQ(desk.exec_argv, std::vector<std::string>{program});
  EXPECT_TRUE(temporary_leftovers().empty());
}

TEST_F(LinuxIntegration, AutostartOnOffAndOffAgain) {
  const std::string program = (temp.path() / "Zelk Voice" / "zelkvoice").string();
  const fs::path entry = config_home / "autostart" / launcher_entry_name;
  set_autostart(program, true);
  const Entry on = parse_entry(entry);
  ASSERT_TRUE(on.loaded);
  EXPECT_EQ(validation_errors(entry), "");
  EXPECT_EQ(on.keys.at("Type"), "Application");
  EXPECT_EQ(on.exec_argv, (std::vector<std::string>{program, "--tray"}));

  set_autostart(program, false);
  EXPECT_FALSE(fs::exists(entry));
  set_autostart(program, false);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_TRUE(fs::is_directory(config_home / "autostart")) << "the folder itself is the user's";
}

// A package's launcher that starts this program and opens the links serves the user: no entry of
// the user's own shadows it or outlives the package; a shortcut asked for still lands on the desktop.
TEST_F(LinuxIntegration, TheProgramThatAPackagedLauncherStartsWritesNoLauncherOrHandler) {
  const fs::path system = temp.path() / "system";
  const std::string packaged = "/usr/bin/zelkvoice";
  const std::string entry = "[Desktop Entry]\nType=Application\nName=ZelkVoice\nExec=" + packaged +
                            " %u\nMimeType=x-scheme-handler/zelkvoice;\n";
  // The first folder in XDG_DATA_DIRS that has the entry decides, as the desktop's lookup does.
  write_file(system / "first" / "applications" / launcher_entry_name, entry);
  write_file(system / "second" / "applications" / launcher_entry_name,
             "[Desktop Entry]\nExec=/opt/other/zelkvoice\nMimeType=x-scheme-handler/zelkvoice;\n");
  setenv("XDG_DATA_DIRS", ((system / "empty").string() + ":" + (system / "first").string() + ":" +
                           (system / "second").string()).c_str(), 1);
  const struct {
    std::string program;
    bool writes_own_entries;
  } cases[] = {{packaged, false}, {"/opt/other/zelkvoice", true}, {(temp.path() / "copy" / "zelkvoice").string(), true}};
  for (const auto& c : cases) {
    fs::remove_all(data_home);
    fs::remove_all(config_home);
    fs::remove_all(home / "Desktop");
    register_url_protocol(c.program);
    create_shortcuts(c.program, false);
    EXPECT_EQ(fs::exists(data_home / "applications" / url_handler_entry_name), c.writes_own_entries) << c.program;
    EXPECT_EQ(fs::exists(data_home / "applications" / launcher_entry_name), c.writes_own_entries) << c.program;
    EXPECT_EQ(fs::exists(config_home / "mimeapps.list"), c.writes_own_entries) << c.program;
    create_shortcuts(c.program, true);
    EXPECT_EQ(parse_entry(home / "Desktop" / launcher_entry_name).exec_argv, std::vector<std::string>{c.program})
        << c.program;
  }
}

TEST_F(LinuxIntegration, WithoutAHomeNothingIsWritten) {
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
  register_url_protocol("/opt/zelk/zelkvoice");
  create_shortcuts("/opt/zelk/zelkvoice", true);
  set_autostart("/opt/zelk/zelkvoice", true);
  EXPECT_FALSE(fs::exists(data_home));
  EXPECT_FALSE(fs::exists(config_home));
}

}  // namespace
}  // namespace zelk

namespace zelk {
namespace {

TEST_F(LinuxIntegration, UninstallRemovesOnlyWhatThisProgramWrote) {
  for (const std::string& name : odd_folder_names) {
    SCOPED_TRACE(name);
    fs::remove_all(data_home);
    fs::remove_all(config_home);
    fs::remove_all(home);
    const fs::path folder = temp.path() / name;
    const std::string program = (folder / "zelkvoice").string();
    write_file(folder / "zelkvoice.png", "icon bytes");
    const std::string others =
        "# the user's\r\n[Default Applications]\r\ntext/html=firefox.desktop\r\n\r\n[Added Associations]\r\n"
        "x-scheme-handler/zelkvoice=zelkvoice-url-handler.desktop;\r\nimage/png=eog.desktop;\r\n";
    write_file(config_home / "mimeapps.list", others);
    register_url_protocol(program);
    create_shortcuts(program, true);
    set_autostart(program, true);
    ASSERT_NE(read_file(config_home / "mimeapps.list"), others);
    // Another copy's entry of the same name on the desktop is not ours.
    const std::string foreign = launcher_entry("/opt/other/zelkvoice", "/opt/other");
    write_file(home / "Desktop" / launcher_entry_name, foreign);
    fs::remove(data_home / "applications" / launcher_entry_name);
    create_shortcuts(program, false);
    const fs::path data_folder = data_home / "Zelk";
    write_file(data_folder / "startmenu", "1");
    write_file(data_folder / "webview" / "cookies", "session");

    EXPECT_EQ(uninstall(program, data_folder, true), 0);
    for (const fs::path& gone : {data_home / "applications" / url_handler_entry_name,
                                 data_home / "applications" / launcher_entry_name,
                                 data_home / "icons" / "hicolor" / "64x64" / "apps" / "zelkvoice.png",
                                 config_home / "autostart" / launcher_entry_name, data_folder / "startmenu"}) {
      EXPECT_FALSE(fs::exists(gone)) << gone;
    }
    EXPECT_EQ(read_file(config_home / "mimeapps.list"), others);
    EXPECT_EQ(read_file(home / "Desktop" / launcher_entry_name), foreign);
    // Quiet keeps the log-in.
    EXPECT_EQ(read_file(data_folder / "webview" / "cookies"), "session");
  }
  EXPECT_TRUE(temporary_leftovers().empty());
}

TEST_F(LinuxIntegration, UninstallTakesTheDataFolderOnlyWhenNothingElseIsInIt) {
  const std::string program = (temp.path() / "bin" / "zelkvoice").string();
  const fs::path data_folder = data_home / "Zelk";
  write_file(data_folder / "startmenu", "1");
  EXPECT_EQ(uninstall(program, data_folder, true), 0);
  EXPECT_FALSE(fs::exists(data_folder));

  write_file(data_folder / "startmenu", "1");
  write_file(data_folder / "notes.txt", "mine");
  EXPECT_EQ(uninstall(program, data_folder, true), 0);
  EXPECT_EQ(read_file(data_folder / "notes.txt"), "mine");
  EXPECT_FALSE(fs::exists(data_folder / "startmenu"));
}

// An entry that cannot be read cannot be told apart from another program's: it stays, and the
// exit code says the uninstall is not complete. (A folder in its place, which no reader gets past,
// root included; a file without read rights would not stop the root these tests may run as.)
TEST_F(LinuxIntegration, AnEntryThatCannotBeReadStaysAndTheExitCodeSaysSo) {
  const std::string program = (temp.path() / "bin" / "zelkvoice").string();
  const fs::path data_folder = data_home / "Zelk";
  write_file(data_folder / "startmenu", "1");
  const fs::path unreadable = data_home / "applications" / launcher_entry_name;
  fs::create_directories(unreadable);
  EXPECT_EQ(uninstall(program, data_folder, true), 1);
  EXPECT_TRUE(fs::is_directory(unreadable));
}

// The user's list as dotfile managers and careful users keep it: a link into a private file that
// has a second name. The start and the uninstall write into that very file.
TEST_F(LinuxIntegration, TheListIsWrittenIntoTheFileItsLinkNamesWithItsModeOwnerAndNames) {
  const std::string program = (temp.path() / "bin" / "zelkvoice").string();
  const fs::path real = temp.path() / "dotfiles" / "mimeapps.list";
  const fs::path second_name = temp.path() / "dotfiles" / "mimeapps.list.orig";
  const fs::path link = config_home / "mimeapps.list";
  const std::string others = "[Default Applications]\ntext/html=firefox.desktop\n";
  write_file(real, others);
  fs::create_hard_link(real, second_name);
  fs::create_directories(config_home);
  fs::create_symlink(real, link);
  // Root may give the file to someone else; it must stay theirs.
  const uid_t owner = ::geteuid() == 0 ? 4242 : ::geteuid();
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(real.c_str(), owner, owner), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(real.c_str(), &before), 0);
  const auto expect_same_file = [&](const char* when) {
    struct stat now {};
    ASSERT_EQ(::stat(real.c_str(), &now), 0) << when;
    EXPECT_TRUE(fs::is_symlink(link)) << when;
    EXPECT_EQ(now.st_ino, before.st_ino) << when;
    EXPECT_EQ(now.st_mode & 07777, 0600u) << when;
    EXPECT_EQ(now.st_uid, owner) << when;
    EXPECT_EQ(read_file(second_name), read_file(real)) << when << ": the second name sees the same text";
  };

  register_url_protocol(program);
  EXPECT_EQ(read_file(real), others + "x-scheme-handler/zelkvoice=zelkvoice-url-handler.desktop;\n");
  expect_same_file("after the start");

  EXPECT_EQ(uninstall(program, data_home / "Zelk", true), 0);
  EXPECT_EQ(read_file(real), others);
  expect_same_file("after the uninstall");
  EXPECT_TRUE(temporary_leftovers().empty());
}

// A list that cannot be written in place is not replaced by another file: the line stays, and the
// exit code says so. (A fifo stops root too; a read-only file stops everyone else.)
TEST_F(LinuxIntegration, AListThatCannotBeWrittenInPlaceStaysAndTheExitCodeSaysSo) {
  const std::string program = (temp.path() / "bin" / "zelkvoice").string();
  const fs::path list = config_home / "mimeapps.list";
  const std::string ours = "[Default Applications]\nx-scheme-handler/zelkvoice=zelkvoice-url-handler.desktop;\n";
  const struct {
    const char* name;
    bool fifo;
  } cases[] = {{"a fifo behind a link", true}, {"a read-only file", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(temp.path() / "dotfiles");
    fs::remove_all(config_home);
    fs::create_directories(config_home);
    if (c.fifo) {
      fs::create_directories(temp.path() / "dotfiles");
      ASSERT_EQ(::mkfifo((temp.path() / "dotfiles" / "list").c_str(), 0600), 0);
      fs::create_symlink(temp.path() / "dotfiles" / "list", list);
    } else {
      if (::geteuid() == 0) continue;  // root writes into read-only files
      write_file(list, ours, fs::perms::owner_read);
    }
    EXPECT_EQ(uninstall(program, data_home / "Zelk", true), 1);
    if (c.fifo) {
      EXPECT_TRUE(fs::is_symlink(list));
      EXPECT_TRUE(fs::is_fifo(temp.path() / "dotfiles" / "list"));
    } else {
      EXPECT_EQ(read_file(list), ours);
    }
  }
}

// The icon goes only when it is the one the program put there, byte for byte; a user's own icon
// of that name, or one the program cannot compare with, stays.
TEST_F(LinuxIntegration, UninstallRemovesOnlyTheIconTheProgramInstalled) {
  const fs::path folder = temp.path() / "bin";
  const std::string program = (folder / "zelkvoice").string();
  const fs::path icon = data_home / "icons" / "hicolor" / "64x64" / "apps" / "zelkvoice.png";
  const struct {
    const char* name;
    const char* shipped;    // beside the program at the uninstall; null: none
    std::string installed;  // in the profile at the uninstall
    bool removed;
  } cases[] = {
      {"the installed icon", "PNG icon bytes", "PNG icon bytes", true},
      {"the user's own icon", "PNG icon bytes", "the user's own picture", false},
      {"one byte more", "PNG icon bytes", "PNG icon bytes\n", false},
      {"no shipped icon to compare with", nullptr, "PNG icon bytes", false},
  };
  for (const auto& c : cases) {
    fs::remove_all(folder);
    fs::remove_all(data_home);
    write_file(folder / "zelkvoice.png", "PNG icon bytes");
    create_shortcuts(program, false);
    ASSERT_EQ(read_file(icon), "PNG icon bytes") << c.name;
    write_file(icon, c.installed);
    fs::remove(folder / "zelkvoice.png");
    if (c.shipped != nullptr) write_file(folder / "zelkvoice.png", c.shipped);
    EXPECT_EQ(uninstall(program, data_home / "Zelk", true), 0) << c.name;
    EXPECT_EQ(fs::exists(icon), !c.removed) << c.name;
    if (!c.removed) {
      EXPECT_EQ(read_file(icon), c.installed) << c.name;
    }
  }
}

}  // namespace
}  // namespace zelk
