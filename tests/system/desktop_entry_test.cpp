/*
 * Checks the text of desktop entries as plain strings, without touching a file. Two tests take one
 * escaping layer each: quoting an argument for Exec, and fitting a value onto one key file line.
 * The entry builders are then checked with both layers applied, and entry_serves_program reads
 * entries back. One of its rows is fed by url_handler_entry, so writer and reader have to stay in
 * step.
 */
#include "app/system/desktop_entry.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// Quotes appear when the argument is empty or holds a reserved character; inside them the double
// quote, dollar, backtick and backslash also get a backslash. Percent is doubled either way but
// does not itself call for quotes: /opt/100%/zelkvoice stays bare, while /opt/50% off/z is quoted
// for its blank.
TEST(QuoteExecArgument, QuotesReservedCharactersAndDoublesPercent) {
  const struct {
    const char* argument;
    const char* expected;
  } cases[] = {
      {"/usr/bin/zelkvoice", "/usr/bin/zelkvoice"},
      {"", "\"\""},
      {"/opt/Zelk Voice/zelkvoice", "\"/opt/Zelk Voice/zelkvoice\""},
      {"/opt/100%/zelkvoice", "/opt/100%%/zelkvoice"},
      {"/opt/%u/zelkvoice", "/opt/%%u/zelkvoice"},
      {"/opt/it's/z", "\"/opt/it's/z\""},
      {"/a/\"q\"/$HOME/`id`/back\\slash", "\"/a/\\\"q\\\"/\\$HOME/\\`id\\`/back\\\\slash\""},
      {"/a;b|c&d>e<f~g*h?i#j(k)l", "\"/a;b|c&d>e<f~g*h?i#j(k)l\""},
      {"/opt/50% off/z", "\"/opt/50%% off/z\""},
      {"/opt/Gr\u00fc\u00dfe/z", "/opt/Gr\u00fc\u00dfe/z"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_exec_argument(c.argument), c.expected) << c.argument;
}

TEST(EscapeKeyFileValue, EscapesWhatAKeyFileLineCannotHold) {
  // The leading blank becomes \s because a key file reader drops blanks after the equals sign; the
  // one between e and f stays.
  EXPECT_EQ(escape_key_file_value(" a\\b\nc\td\re f"), "\\sa\\\\b\\nc\\td\\re f");
  EXPECT_EQ(escape_key_file_value("plain"), "plain");
}

TEST(DesktopEntries, RunTheProgramWithTheirArguments) {
  // The key file's own escaping comes on top of the Exec quoting: "\" inside quotes is "\\\\".
  const std::string handler = url_handler_entry("/opt/a\\b/z");
  // One backslash in the path is two after quoting and four in the file, hence eight in this
  // literal. The %u keeps its single percent, so it remains the field code that the desktop
  // replaces with the link.
  EXPECT_NE(handler.find("\nExec=\"/opt/a\\\\\\\\b/z\" %u\n"), std::string::npos) << handler;
  EXPECT_NE(handler.find("\nMimeType=x-scheme-handler/zelkvoice;\n"), std::string::npos);
  EXPECT_NE(handler.find("\nNoDisplay=true\n"), std::string::npos);

  const std::string autostart = autostart_entry("/opt/zelk/zelkvoice", "/opt/zelk");
  EXPECT_NE(autostart.find("\nExec=/opt/zelk/zelkvoice --tray\n"), std::string::npos) << autostart;
  EXPECT_NE(autostart.find("\nPath=/opt/zelk\n"), std::string::npos);

  const std::string launcher = launcher_entry("zelkvoice", "");
  EXPECT_EQ(launcher.find("Path="), std::string::npos) << "no working folder without a program folder";
  EXPECT_EQ(launcher.rfind("[Desktop Entry]\n", 0), 0u);
}

// The packaged launcher serves the program that runs from where the package puts it; for any
// other copy, or an entry that does not open the links, the program writes its own entries.
TEST(EntryServesProgram, OnlyAVisibleLauncherThatStartsThisProgramAndOpensTheLinks) {
  const std::string packaged =
      "[Desktop Entry]\nType=Application\nName=ZelkVoice\nExec=/usr/bin/zelkvoice %u\n"
      "MimeType=x-scheme-handler/zelkvoice;\n";
  const struct {
    const char* name;
    std::string entry;
    const char* program;
    // In the row about another group the program matches the main group's Exec, so false must come
    // from the link type standing under the action group.
    bool expected;
  } cases[] = {
      {"the package's launcher", packaged, "/usr/bin/zelkvoice", true},
      {"another copy of the program", packaged, "/home/a/zelkvoice", false},
      {"a program whose path only begins alike", packaged, "/usr/bin/zelk", false},
      {"the package's own program among other types",
       "[Desktop Entry]\nExec = /usr/bin/zelkvoice\nMimeType=text/plain; x-scheme-handler/zelkvoice ;\n",
       "/usr/bin/zelkvoice", true},
      {"no link handler", "[Desktop Entry]\nExec=/usr/bin/zelkvoice %u\nMimeType=x-scheme-handler/zelk;\n",
       "/usr/bin/zelkvoice", false},
      {"hidden, as a deleted entry is", packaged + "Hidden=true\n", "/usr/bin/zelkvoice", false},
      {"keys of another group do not count",
       "[Desktop Entry]\nExec=/usr/bin/other\n[Desktop Action tray]\nExec=/usr/bin/zelkvoice\n"
       "MimeType=x-scheme-handler/zelkvoice;\n",
       "/usr/bin/other", false},
      {"a quoted program with a blank and a percent sign",
       "[Desktop Entry]\nExec=\"/opt/Zelk Voice/100%%/zelkvoice\" %u\nMimeType=x-scheme-handler/zelkvoice\n",
       "/opt/Zelk Voice/100%/zelkvoice", true},
      {"a quote that is not closed", "[Desktop Entry]\nExec=\"/usr/bin/zelkvoice\nMimeType=x-scheme-handler/zelkvoice;\n",
       "/usr/bin/zelkvoice", false},
      {"what the program writes for itself", url_handler_entry("/opt/zelk/zelkvoice"), "/opt/zelk/zelkvoice", true},
      {"no entry at all", "", "/usr/bin/zelkvoice", false},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_serves_program(c.entry, c.program), c.expected) << c.name;
}

}  // namespace
}  // namespace zelk
