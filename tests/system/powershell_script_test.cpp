/*
 * Checks the PowerShell one-liner that creates the shortcuts, from the quoting of a single text up
 * to the whole command line. One table of paths and expected scripts serves two tests: the first
 * compares the script itself, the second expects the same text as the last argument and sends the
 * command line through joining and splitting. Everything is compared as text, so no PowerShell
 * starts and no shortcut appears. Any change to the script's wording has to be repeated in each
 * row.
 */
#include "app/system/powershell_script.h"

#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace zelk {
namespace {

// One program path with the complete script it must lead to, shared by the script test and the
// command line test.
struct ScriptCase {
  const char* program_path;
  // Passed in beside the path. With no value the script still assigns WorkingDirectory, as ''.
  std::optional<std::string> folder;
  // Adds the desktop as a second item of the list that foreach walks, so the same loop body saves
  // two shortcuts instead of one.
  bool with_desktop;
  // Written with the quotes already doubled: O'Brien in the path shows up as O''Brien in the
  // target, the working directory and the icon location.
  const char* expected;
};

// U+2018, U+2019, U+201A, U+201B end a single-quoted PowerShell string just like "'".
const ScriptCase script_cases[] = {
    {R"(C:\Users\Anna\AppData\Local\Zelk\ZelkVoice.exe)", R"(C:\Users\Anna\AppData\Local\Zelk)", false,
     R"ps($w=New-Object -ComObject WScript.Shell;foreach($p in @([Environment]::GetFolderPath('Programs'))){$s=$w.CreateShortcut((Join-Path $p 'ZelkVoice.lnk'));$s.TargetPath='C:\Users\Anna\AppData\Local\Zelk\ZelkVoice.exe';$s.WorkingDirectory='C:\Users\Anna\AppData\Local\Zelk';$s.IconLocation='C:\Users\Anna\AppData\Local\Zelk\ZelkVoice.exe,0';$s.Save()})ps"},
    {R"(C:\Program Files\Zelk\ZelkVoice.exe)", R"(C:\Program Files\Zelk)", true,
     R"ps($w=New-Object -ComObject WScript.Shell;foreach($p in @([Environment]::GetFolderPath('Programs'),[Environment]::GetFolderPath('Desktop'))){$s=$w.CreateShortcut((Join-Path $p 'ZelkVoice.lnk'));$s.TargetPath='C:\Program Files\Zelk\ZelkVoice.exe';$s.WorkingDirectory='C:\Program Files\Zelk';$s.IconLocation='C:\Program Files\Zelk\ZelkVoice.exe,0';$s.Save()})ps"},
    {R"(C:\Users\O'Brien\Zelk\ZelkVoice.exe)", R"(C:\Users\O'Brien\Zelk)", false,
     R"ps($w=New-Object -ComObject WScript.Shell;foreach($p in @([Environment]::GetFolderPath('Programs'))){$s=$w.CreateShortcut((Join-Path $p 'ZelkVoice.lnk'));$s.TargetPath='C:\Users\O''Brien\Zelk\ZelkVoice.exe';$s.WorkingDirectory='C:\Users\O''Brien\Zelk';$s.IconLocation='C:\Users\O''Brien\Zelk\ZelkVoice.exe,0';$s.Save()})ps"},
    {"C:\\Users\\O\u2018Brien\\Z.exe", "C:\\Users\\O\u2018Brien", false,
     "$w=New-Object -ComObject WScript.Shell;foreach($p in @([Environment]::GetFolderPath('Programs'))){$s=$w."
     "CreateShortcut((Join-Path $p 'ZelkVoice.lnk'));$s.TargetPath='C:\\Users\\O\u2018\u2018Brien\\Z.exe';$s."
     "WorkingDirectory='C:\\Users\\O\u2018\u2018Brien';$s.IconLocation='C:\\Users\\O\u2018\u2018Brien\\Z.exe,0';$s."
     "Save()}"},
    {"C:\\Users\\O\u2019Brien\\Z.exe", "C:\\Users\\O\u2019Brien", false,
     "$w=New-Object -ComObject WScript.Shell;foreach($p in @([Environment]::GetFolderPath('Programs'))){$s=$w."
     "CreateShortcut((Join-Path $p 'ZelkVoice.lnk'));$s.TargetPath='C:\\Users\\O\u2019\u2019Brien\\Z.exe';$s."
     "WorkingDirectory='C:\\Users\\O\u2019\u2019Brien';$s.IconLocation='C:\\Users\\O\u2019\u2019Brien\\Z.exe,0';$s."
     "Save()}"},
    {"C:\\Users\\O\u201aBrien\\Z.exe", "C:\\Users\\O\u201aBrien", false,
     "$w=New-Object -ComObject WScript.Shell;foreach($p in @([Environment]::GetFolderPath('Programs'))){$s=$w."
     "CreateShortcut((Join-Path $p 'ZelkVoice.lnk'));$s.TargetPath='C:\\Users\\O\u201a\u201aBrien\\Z.exe';$s."
     "WorkingDirectory='C:\\Users\\O\u201a\u201aBrien';$s.IconLocation='C:\\Users\\O\u201a\u201aBrien\\Z.exe,0';$s."
     "Save()}"},
    {"C:\\Users\\O\u201bBrien\\Z.exe", "C:\\Users\\O\u201bBrien", false,
     "$w=New-Object -ComObject WScript.Shell;foreach($p in @([Environment]::GetFolderPath('Programs'))){$s=$w."
     "CreateShortcut((Join-Path $p 'ZelkVoice.lnk'));$s.TargetPath='C:\\Users\\O\u201b\u201bBrien\\Z.exe';$s."
     "WorkingDirectory='C:\\Users\\O\u201b\u201bBrien';$s.IconLocation='C:\\Users\\O\u201b\u201bBrien\\Z.exe,0';$s."
     "Save()}"},
    // No program folder: an empty working directory.
    {"ZelkVoice.exe", std::nullopt, false,
     R"ps($w=New-Object -ComObject WScript.Shell;foreach($p in @([Environment]::GetFolderPath('Programs'))){$s=$w.CreateShortcut((Join-Path $p 'ZelkVoice.lnk'));$s.TargetPath='ZelkVoice.exe';$s.WorkingDirectory='';$s.IconLocation='ZelkVoice.exe,0';$s.Save()})ps"},
};

TEST(ShortcutScript, IsBuiltByteForByte) {
  for (const ScriptCase& c : script_cases) {
    EXPECT_EQ(shortcut_script(c.program_path, c.folder, c.with_desktop), c.expected) << c.program_path;
  }
}

// Inside a single-quoted string PowerShell reads two quotes as one literal quote, while a lone one
// would end the string and turn the rest of a path into script. Each kind is doubled with itself,
// so U+2018 becomes two U+2018. In UTF-8 the four curly ones are E2 80 98 to E2 80 9B, which makes
// E2 80 97 and E2 80 9C the nearest bytes that must stay single.
TEST(EscapeSingleQuoted, DoublesEveryQuoteThatEndsAString) {
  EXPECT_EQ(escape_single_quoted("a'b\u2018c\u2019d\u201ae\u201bf"),
            "a''b\u2018\u2018c\u2019\u2019d\u201a\u201ae\u201b\u201bf");
  // Neighbours of the four (U+2017, U+201C double quote) and plain text stay as they are.
  EXPECT_EQ(escape_single_quoted("\u2017\u201c\"x"), "\u2017\u201c\"x");
  // A cut-off sequence at the end is copied, not read past.
  EXPECT_EQ(escape_single_quoted(std::string("a\xE2\x80", 3)), std::string("a\xE2\x80", 3));
}

TEST(ShortcutCommandLine, SplitsBackIntoExactlySixArguments) {
  for (const ScriptCase& c : script_cases) {
    const std::vector<std::string> arguments = shortcut_powershell_arguments(c.program_path, c.folder, c.with_desktop);
    // Has to stop the test on failure, because the lines below take everything but the last
    // argument and then index 5, which needs six elements.
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.end() - 1),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-WindowStyle", "Hidden", "-Command"}));
    // The script comes last because PowerShell takes whatever follows -Command as the command
    // text.
    EXPECT_EQ(arguments[5], c.expected);

    // The program name goes in front, as it does in a real command line, so seven items have to
    // survive the round trip.
    std::vector<std::string> line{powershell_program};
    line.insert(line.end(), arguments.begin(), arguments.end());
    // Windows hands a process one string, not a list. Splitting must therefore undo joining
    // exactly, or the blanks inside the script would break it into several arguments.
    const std::vector<std::string> split = platform::split_command_line(platform::join_command_line(line));
    EXPECT_EQ(split, line) << platform::join_command_line(line);
  }
}

}  // namespace
}  // namespace zelk
