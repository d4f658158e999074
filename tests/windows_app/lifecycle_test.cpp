// ZelkVoice.exe's life under Wine with the test-double runtime: "quit" and "restart" from the page,
// a second start that hands its pairing link over, and a web view that cannot be built.
#include <windows.h>

#include <shellapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tests/windows_app/app_paths.h"
#include "tests/windows_app/app_under_test.h"

namespace zelk::testing {
namespace {

// Drives the program from outside and judges it by exit codes, window state and the exact text of
// the double's log lines. Tests play page events into the double or start the program again,
// taking a mark first so that older, identical lines do not count. A restarted instance is not
// held by AppUnderTest, so running_apps finds it and arguments_of reads its command line. The
// message box is read by a helper program through run_build_program. The literal here is split
// after \xb6 because a hex escape would swallow the "ff" that follows.
constexpr char missing_runtime_text[] =
    "F\xc3\xbcr ZelkVoice fehlt die Microsoft WebView2 Runtime. Sie wird jetzt im Browser ge\xc3\xb6""ffnet, "
    "einfach installieren und ZelkVoice neu starten.";
constexpr char runtime_download_url[] = "https://go.microsoft.com/fwlink/p/?LinkId=2124703";

// The whole line is compared with the log, so key order and escaping must match what the double
// writes.
std::string navigate(const std::string& url) {
  return R"({"call":"ICoreWebView2.Navigate","args":[)" + json(url) + "]}";
}

// With "cancel":false in the text, a navigation that the app refused does not match.
std::string started(const std::string& url) {
  return R"({"event":"NavigationStarting","uri":)" + json(url) + R"(,"cancel":false})";
}

// Unlike the two builders above, this makes an event to play into the double. Its source is the
// home URL, so the app sees the command as coming from its own page.
std::string page_command(const std::string& text) {
  return R"({"event":"WebMessageReceived","source":)" + json(home_url()) + R"(,"text":)" + json(text) + "}";
}

// The arguments after the program name of a running process, from the command line in its
// process parameters (Wine does not answer ProcessCommandLineInformation).
std::vector<std::wstring> arguments_of(DWORD process_id) {
  using Query = NTSTATUS(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
  // Looked up in the loaded ntdll.dll at run time; a missing export leaves query null and the
  // result empty.
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  std::vector<std::wstring> arguments;
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id);
  if (query == nullptr || process == nullptr) return arguments;
  PROCESS_BASIC_INFORMATION basic{};
  PEB peb{};
  RTL_USER_PROCESS_PARAMETERS parameters{};
  std::wstring line;
  // Follows three addresses inside the other process: the PEB, its parameters, then the text. None
  // can be dereferenced here, so each is copied over, and the structures fit only a process of
  // this program's own bitness.
  if (query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) == 0 &&
      ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) &&
      ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr)) {
    // Length counts bytes, so 40 bytes give 20 characters. The text need not end in a null; the
    // wstring adds its own for the split below.
    line.resize(parameters.CommandLine.Length / sizeof(wchar_t));
    if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, line.data(), parameters.CommandLine.Length,
                           nullptr)) {
      line.clear();
    }
  }
  CloseHandle(process);
  int count = 0;
  // An empty line must not reach CommandLineToArgvW, which would answer with the path of the
  // current program instead.
  wchar_t** split = line.empty() ? nullptr : CommandLineToArgvW(line.c_str(), &count);
  for (int i = 1; split != nullptr && i < count; ++i) arguments.emplace_back(split[i]);
  LocalFree(split);
  return arguments;
}

// The ids of the running ZelkVoice.exe processes.
std::vector<DWORD> running_apps() {
  std::vector<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // Matches by name alone, so instances from elsewhere are listed too; callers must sort out
    // which are theirs.
    if (_wcsicmp(entry.szExeFile, L"ZelkVoice.exe") == 0) ids.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return ids;
}

// What a program printed on its standard output, and its exit code.
struct Output {
  // Stays at this value when the pipe or the process cannot be made, so a check for 0 fails.
  DWORD exit_code = 0xFFFFFFFF;
  std::string text;
};

Output run_build_program(const char* unix_path, const std::wstring& arguments) {
  // Wine shows the Unix root as drive Z:, so "/b/tool.exe" becomes "Z:\b\tool.exe".
  std::wstring program = L"Z:" + std::filesystem::path(unix_path).wstring();
  std::replace(program.begin(), program.end(), L'/', L'\\');
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  Output output;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return output;
  // Both ends were created inheritable; only the write end is meant for the child.
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write_end;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring command = L"\"" + program + L"\" " + arguments;
  PROCESS_INFORMATION info{};
  const bool ran = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &info) != 0;
  // The child has its own copy by now. If this one stayed open, ReadFile would never see the end
  // of the output and the loop would hang.
  CloseHandle(write_end);
  if (ran) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read_end, buffer, sizeof buffer, &got, nullptr) && got > 0) output.text.append(buffer, got);
    // Waiting comes after reading, as a child with more output than the pipe holds would otherwise
    // block forever. If it still runs after 30 seconds, the exit code read is STILL_ACTIVE, not 0.
    WaitForSingleObject(info.hProcess, 30000);
    GetExitCodeProcess(info.hProcess, &output.exit_code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  CloseHandle(read_end);
  return output;
}

TEST(Lifecycle, QuitEndsTheAppAtOnceWithoutAFarewell) {
  AppUnderTest app;
  ASSERT_TRUE(app.start_main());
  app.play(page_command("quit"));
  EXPECT_EQ(app.main().wait_for_exit(5s), std::optional<DWORD>(0));
  // Searches for the bare name, so a farewell call in whatever script form would be found.
  for (const std::string& line : app.log()) EXPECT_EQ(line.find("zelkBye"), std::string::npos) << line;
}

TEST(Lifecycle, RestartStartsANewInstanceWithRestartAndEnds) {
  AppUnderTest app;
  ASSERT_TRUE(app.start_main());
  const DWORD first = app.main().id();
  // The first instance has already logged the same navigation to the home URL; only one after this
  // mark proves that a new instance built its web view.
  const size_t before = app.mark();
  app.play(page_command("restart"));
  ASSERT_EQ(app.main().wait_for_exit(5s), std::optional<DWORD>(0));
  // The new instance reads the events file from its start: it must not see "restart" again.
  std::ofstream(app.folder() / "events.jsonl", std::ios::binary | std::ios::trunc).flush();

  ASSERT_TRUE(app.wait_for_line(started(home_url()), before, 30s)) << "the new instance built no web view";
  std::vector<DWORD> others = running_apps();
  // The old id is dropped in case it is still listed. Exactly one other instance must remain, so a
  // stray one from elsewhere fails the test.
  others.erase(std::remove(others.begin(), others.end(), first), others.end());
  ASSERT_EQ(others.size(), 1u);
  EXPECT_EQ(arguments_of(others[0]), std::vector<std::wstring>{L"--restart"});

  // Opened before "quit" is played, so that the exit code can still be read once the process has
  // ended.
  HANDLE restarted = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, others[0]);
  ASSERT_NE(restarted, nullptr);
  app.play(page_command("quit"));
  // Remains 99 if the code cannot be read, which the check for 0 then reports.
  DWORD code = 99;
  EXPECT_EQ(WaitForSingleObject(restarted, 5000), WAIT_OBJECT_0);
  GetExitCodeProcess(restarted, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(restarted);
}

TEST(Lifecycle, ASecondStartHandsItsPairingLinkToTheRunningApp) {
  AppUnderTest app;
  ASSERT_TRUE(app.start_main(L"--tray"));
  const HWND window = AppUnderTest::main_window_of(app.main().id());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(eventually([&] { return IsIconic(window) != FALSE; })) << "--tray starts minimised";

  std::vector<double> handoffs;
  // The first token mixes case, digits and punctuation, all of which must arrive in the fragment
  // unchanged. Five rounds also give the timings a spread.
  for (const std::string token : {"Tok-1.a@b", "second", "third", "fourth", "fifth"}) {
    SCOPED_TRACE(token);
    // Minimised anew in each round; otherwise the window restored by the previous round would
    // satisfy the check below.
    ShowWindow(window, SW_MINIMIZE);
    const size_t before = app.mark();
    const auto start = std::chrono::steady_clock::now();
    Process second = app.start(L"zelkvoice://pair/" + std::wstring(token.begin(), token.end()));
    ASSERT_TRUE(app.wait_for_line(navigate(home_url() + "#" + token), before));
    handoffs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    EXPECT_EQ(second.wait_for_exit(10s), std::optional<DWORD>(0));
    EXPECT_TRUE(eventually([&] { return IsWindowVisible(window) && !IsIconic(window); })) << "not restored";
    // Only the fragment changes: the page stays, and the engine starts no navigation.
    EXPECT_FALSE(app.appears(started(home_url() + "#" + token), before, 300ms));
  }
  // Sorted so that the front is the minimum and index 5 / 2 = 2 the median. The times are only
  // printed, with no limit on them.
  std::sort(handoffs.begin(), handoffs.end());
  std::cout << "handoff (second start to Navigate), ms: min " << handoffs.front() << ", median "
            << handoffs[handoffs.size() / 2] << ", max " << handoffs.back() << "\n";

  // A start with no link brings the window back without loading the page again.
  ShowWindow(window, SW_MINIMIZE);
  const size_t before = app.mark();
  Process plain = app.start();
  EXPECT_EQ(plain.wait_for_exit(10s), std::optional<DWORD>(0));
  EXPECT_TRUE(eventually([&] { return IsWindowVisible(window) && !IsIconic(window); }));
  EXPECT_FALSE(app.appears(navigate(home_url()), before, 300ms));
}

TEST(Lifecycle, AWebViewThatCannotBeBuiltShowsTheMissingRuntimeBox) {
  for (const wchar_t* failing : {L"environment", L"controller"}) {
    SCOPED_TRACE(utf8(failing));
    AppUnderTest app;
    // Set in this process because the started program inherits its environment, and removed right
    // after the start so that later starts do not fail as well.
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_FAIL", failing);
    Process process = app.start();
    SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_FAIL", nullptr);
    ASSERT_TRUE(process.started());
    // Blocks until the box has been found and its OK pressed, which is why the app's exit is
    // awaited only afterwards.
    const Output box = run_build_program(dialog_reader_path, L"--timeout 30000 --caption ZelkVoice --press-ok");
    EXPECT_EQ(box.exit_code, 0u);
    EXPECT_EQ(box.text, std::string("{\"caption\":\"ZelkVoice\",\"text\":\"") + missing_runtime_text +
                            "\",\"icon\":\"warning\",\"pressed\":true,\"closed\":true}\n");
    // The app ends with 0 even though its web view failed.
    EXPECT_EQ(process.wait_for_exit(10s), std::optional<DWORD>(0));
    ASSERT_TRUE(app.wait_for_explorer(1));
    EXPECT_EQ(app.explorer_arguments(), Lines{json_list(runtime_download_url)});
    for (const std::string& line : app.log()) EXPECT_EQ(line.find("Navigate"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace zelk::testing
