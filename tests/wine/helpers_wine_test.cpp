// The Wine helpers for the program's tests: the dialog reader against message boxes of another
// process, and the explorer stand-in's record of how it was started.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace zelk::testing {
namespace {

// Runs small helper programs from the test's own folder and compares their output and exit codes
// with exact expected values. A path from beside_test goes to start, which creates the process
// and, if asked, a pipe for its output; finish drains that pipe, waits and closes the handles. The
// dialog tests keep a message box running as one process while run starts the reader as a second
// one, then finish the box to learn which button ended it.
std::wstring beside_test(const std::wstring& name) {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // The +1 keeps the separator, so the name can be appended directly: "C:\t\x.exe" has its last
  // separator at index 4 and is cut to the 5 characters "C:\t\".
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder + name;
}

// Converts in two passes: the first call only measures, the second fills the buffer. The length is
// passed explicitly, so no terminator is counted, and an empty text gives size 0 and an empty
// result.
std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// A JSON string of a text with no control characters: quotes and backslashes escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // The backslash goes in before the character it protects, so a"b becomes "a\"b". Windows paths
    // need this for their separators.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A started process with the handles its holder owns until finish closes them. A null hProcess
// means that nothing was started.
struct Started {
  PROCESS_INFORMATION process{};
  HANDLE output = nullptr;  // the read end of its standard output, or null
};

Started start(const std::wstring& program, const std::wstring& arguments, bool capture_output) {
  Started started;
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE write_end = nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (capture_output) {
    if (!CreatePipe(&started.output, &write_end, &inherit, 0)) return started;
    // The security attributes make both pipe ends inheritable; the child must get only the write
    // end, so the read end is taken out again.
    SetHandleInformation(started.output, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    // STARTF_USESTDHANDLES applies to all three streams, so the two that are not captured are
    // filled with this process's own.
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  }
  // CreateProcessW may write into the command line, so it needs a mutable buffer. The quotes keep
  // a program path with spaces together as the first argument.
  std::wstring command = L"\"" + program + L"\" " + arguments;
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &started.process)) {
    started.process = {};
  }
  // The child has its own copy of the write end. If this one stayed open, the pipe would never end
  // and the read loop in finish would wait forever.
  if (write_end != nullptr) CloseHandle(write_end);
  return started;
}

// The exit code stays 0xFFFFFFFF when the process never started or had to be terminated, so it
// matches none of the codes the tests expect.
struct Finished {
  DWORD exit_code = 0xFFFFFFFF;
  std::string output;
};

// Reads until the pipe ends before waiting for the process, since a child that fills the pipe
// blocks until someone reads. The handles are closed but not reset in `started`, so call this once
// for each process.
Finished finish(Started& started, DWORD limit_ms = 30000) {
  Finished finished;
  if (started.output != nullptr) {
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(started.output, buffer, sizeof buffer, &read, nullptr) && read > 0) finished.output.append(buffer, read);
    CloseHandle(started.output);
  }
  if (started.process.hProcess != nullptr) {
    if (WaitForSingleObject(started.process.hProcess, limit_ms) == WAIT_OBJECT_0) {
      GetExitCodeProcess(started.process.hProcess, &finished.exit_code);
    } else {
      // The 99 is seen only by the system; the result keeps its default exit code.
      TerminateProcess(started.process.hProcess, 99);
    }
    CloseHandle(started.process.hProcess);
    CloseHandle(started.process.hThread);
  }
  return finished;
}

Finished run(const std::wstring& program, const std::wstring& arguments) {
  Started started = start(program, arguments, true);
  return finish(started);
}

// The umlauts check that the text survives the way through UTF-8. It has no quotes or backslashes,
// so the expected JSON can hold it unescaped.
const std::wstring missing_runtime_text =
    L"F\u00fcr ZelkVoice fehlt die Microsoft WebView2 Runtime. Sie wird jetzt im Browser ge\u00f6ffnet, einfach "
    L"installieren und ZelkVoice neu starten.";

TEST(DialogReader, ReadsCaptionTextAndIconOfAnotherProcesssBoxAndPressesOk) {
  struct Case {
    const wchar_t* kind;
    const char* icon;
  };
  for (const Case& c : {Case{L"warning", "warning"}, Case{L"error", "error"}, Case{L"information", "information"},
                        Case{L"none", "none"}}) {
    SCOPED_TRACE(utf8(c.kind));
    // The box may not be visible yet when the reader starts; the reader's --timeout covers that
    // gap. Output is not captured, because only the exit code of the box matters.
    Started box = start(beside_test(L"zelk_show_message_box.exe"),
                        std::wstring(c.kind) + L" ZelkVoice \"" + missing_runtime_text + L"\"", false);
    ASSERT_NE(box.process.hProcess, nullptr);
    const Finished read = run(beside_test(L"zelk_dialog_reader.exe"), L"--timeout 20000 --caption ZelkVoice --press-ok");
    EXPECT_EQ(read.exit_code, 0u);
    EXPECT_EQ(read.output, "{\"caption\":\"ZelkVoice\",\"text\":\"" + utf8(missing_runtime_text) + "\",\"icon\":\"" +
                               c.icon + "\",\"buttons\":[\"ok\"],\"pressed\":true,\"closed\":true}\n");
    // The box program returns the result of MessageBoxW, so IDOK proves that the button was really
    // pressed and the process not just ended.
    EXPECT_EQ(finish(box).exit_code, static_cast<DWORD>(IDOK)) << "the box ends through its OK button";
  }
}

TEST(DialogReader, LeavesTheDialogOpenWithoutPressOk) {
  Started box = start(beside_test(L"zelk_show_message_box.exe"), L"information \"Gr\u00fc\u00dfe\" \"Zeile 1\"", false);
  ASSERT_NE(box.process.hProcess, nullptr);
  const Finished read = run(beside_test(L"zelk_dialog_reader.exe"), L"--timeout 20000 --caption \"Gr\u00fc\u00dfe\"");
  EXPECT_EQ(read.output,
            utf8(L"{\"caption\":\"Gr\u00fc\u00dfe\",\"text\":\"Zeile 1\",\"icon\":\"information\",\"buttons\":[\"ok\"]}\n"));
  // A wait that times out after 300 ms shows that the box process is still running after the
  // reader has ended.
  EXPECT_EQ(WaitForSingleObject(box.process.hProcess, 300), static_cast<DWORD>(WAIT_TIMEOUT)) << "still open";
  const Finished closed = run(beside_test(L"zelk_dialog_reader.exe"), L"--timeout 5000 --caption \"Gr\u00fc\u00dfe\" --press-ok");
  EXPECT_EQ(closed.exit_code, 0u);
  EXPECT_EQ(finish(box).exit_code, static_cast<DWORD>(IDOK));
}

TEST(DialogReader, AnswersAQuestionWithTheButtonAskedFor) {
  const struct {
    const wchar_t* press;
    DWORD result;
  } cases[] = {{L"yes", IDYES}, {L"no", IDNO}};
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8(c.press));
    Started box = start(beside_test(L"zelk_show_message_box.exe"), L"question ZelkVoice \"Wirklich?\"", false);
    ASSERT_NE(box.process.hProcess, nullptr);
    const Finished read =
        run(beside_test(L"zelk_dialog_reader.exe"), std::wstring(L"--timeout 20000 --caption ZelkVoice --press ") + c.press);
    EXPECT_EQ(read.output, "{\"caption\":\"ZelkVoice\",\"text\":\"Wirklich?\",\"icon\":\"question\","
                           "\"buttons\":[\"yes\",\"no\"],\"pressed\":true,\"closed\":true}\n");
    EXPECT_EQ(finish(box).exit_code, c.result);
  }
  // A button the box does not have is not pressed, and the box stays.
  Started box = start(beside_test(L"zelk_show_message_box.exe"), L"question ZelkVoice Frage", false);
  ASSERT_NE(box.process.hProcess, nullptr);
  const Finished read = run(beside_test(L"zelk_dialog_reader.exe"), L"--timeout 20000 --caption ZelkVoice --press ok");
  EXPECT_NE(read.output.find("\"pressed\":false"), std::string::npos) << read.output;
  // The box is still open after the refused "ok", so a valid answer must close it before finish
  // waits for it.
  EXPECT_EQ(run(beside_test(L"zelk_dialog_reader.exe"), L"--timeout 5000 --caption ZelkVoice --press no").exit_code, 0u);
  EXPECT_EQ(finish(box).exit_code, static_cast<DWORD>(IDNO));
}

TEST(DialogReader, ReportsWhenNoDialogComesAndRefusesAWrongCommandLine) {
  const Finished none = run(beside_test(L"zelk_dialog_reader.exe"), L"--timeout 300 --caption \"No such box\"");
  EXPECT_EQ(none.exit_code, 1u);
  EXPECT_EQ(none.output, "{\"error\":\"no visible dialog\"}\n");
  // Covers a missing value and an unusable value for both options. Exit code 2 sets these apart
  // from the 1 for a dialog that never came.
  for (const wchar_t* wrong : {L"--timeout", L"--timeout soon", L"--press", L"--press maybe"}) {
    SCOPED_TRACE(utf8(wrong));
    EXPECT_EQ(run(beside_test(L"zelk_dialog_reader.exe"), wrong).exit_code, 2u);
  }
}

TEST(ExplorerStandIn, AppendsEachCommandLineAndItsArguments) {
  TempFolder folder;
  const std::filesystem::path record = folder.path() / "explorer.jsonl";
  // start passes no environment of its own, so the children inherit this variable. It is removed
  // after the two runs to keep it from later tests in this process.
  SetEnvironmentVariableW(L"ZELK_EXPLORER_RECORD", record.wstring().c_str());
  const std::wstring explorer = beside_test(L"explorer\\explorer.exe");
  EXPECT_EQ(run(explorer, L"https://go.microsoft.com/fwlink/p/?LinkId=2124703").exit_code, 0u);
  EXPECT_EQ(run(explorer, L"\"https://example.test/a b\\\"c\" \u00fc").exit_code, 0u);
  SetEnvironmentVariableW(L"ZELK_EXPLORER_RECORD", nullptr);

  // The parentheses choose the count-and-character constructor: one quote. With the closing quote
  // this rebuilds the program part of the command line exactly as start writes it.
  std::string program(1, '"');
  program += utf8(explorer) + '"';
  // One line for each run, in order, shows that the second run appended. The command line keeps
  // its quoting as typed, while the argument list has it resolved: the outer quotes are gone and
  // \" has become a plain quote, which JSON then escapes again.
  EXPECT_EQ(read_file(record),
            "{\"command_line\":" + quoted(program + " https://go.microsoft.com/fwlink/p/?LinkId=2124703") +
                ",\"args\":[\"https://go.microsoft.com/fwlink/p/?LinkId=2124703\"]}\n"
                "{\"command_line\":" + quoted(program + utf8(L" \"https://example.test/a b\\\"c\" \u00fc")) +
                ",\"args\":[\"https://example.test/a b\\\"c\"," + utf8(L"\"\u00fc\"") + "]}\n");
}

}  // namespace
}  // namespace zelk::testing
