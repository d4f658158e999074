#include "tests/windows_app/app_under_test.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "app/core/build_config.h"
#include "tests/windows_app/app_paths.h"

namespace zelk::testing {
namespace {

// A Unix path of the build, as Wine shows it on drive Z:.
std::filesystem::path from_build(const char* unix_path) {
  // For example, "/build/app.exe" becomes "Z:\build\app.exe".
  std::wstring path = L"Z:" + std::filesystem::path(unix_path).wstring();
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

void copy_into(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

// Reads the whole file anew on each call. A file that does not exist yet gives no lines, so
// callers can wait for it like for any other output.
Lines complete_lines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Lines lines;
  size_t start = 0;
  // With "a\nb\nc" this yields "a" and "b"; the search after the last line feed finds nothing and
  // ends the loop.
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;  // a line still being written (no line feed yet) is left for later
}

struct TopLevelSearch {
  DWORD process_id;
  HWND found = nullptr;
};

BOOL CALLBACK match_main_window(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<TopLevelSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Zeroed so that a failed call leaves an empty string, which matches nothing.
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  wchar_t class_name[64] = {};
  GetClassNameW(window, class_name, 64);
  // The title alone would also match the missing-runtime box (class #32770).
  if (owner == search->process_id && std::wstring(title) == L"ZelkVoice" && std::wstring(class_name) != L"#32770") {
    search->found = window;
    // FALSE ends the enumeration at the first match; TRUE goes on to the next window.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

std::string home_url() { return std::string(build_config::service_origin) + "/"; }

std::string utf8(const std::wstring& text) {
  // The first call only measures, the second fills the buffer. The length is passed explicitly, so
  // no terminator is counted, and empty text gives an empty result.
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

std::string json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Only quotes and backslashes are escaped, so the text must not hold control characters if the
    // result is to be valid JSON.
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string json_list(const std::string& text) {
  std::string out(1, '[');
  out += json(text);
  out += ']';
  return out;
}

// --- Process ---

Process::Process(Process&& other) noexcept : info_(std::exchange(other.info_, {})) {}

Process& Process::operator=(Process&& other) noexcept {
  // The process held so far moves to the other object and ends with it. When start_main runs
  // again, that is the temporary from start, so the earlier main process is terminated there.
  std::swap(info_, other.info_);
  return *this;
}

Process::~Process() {
  if (!started()) return;
  // A wait of zero only asks whether the process still runs. One that does is killed, with 99 as
  // its exit code, so none outlives its test object.
  if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 99);
  CloseHandle(info_.hProcess);
  CloseHandle(info_.hThread);
}

std::optional<DWORD> Process::wait_for_exit(std::chrono::milliseconds limit) const {
  // Empty for a process that never started, is still running at the limit or cannot be waited for.
  // The code is read only after the exit, since a running process would report STILL_ACTIVE.
  if (!started() || WaitForSingleObject(info_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(info_.hProcess, &code);
  return code;
}

// --- AppUnderTest ---

AppUnderTest::AppUnderTest()
    : program_(folder_.path() / "app" / "ZelkVoice.exe"),
      log_(folder_.path() / "calls.jsonl"),
      events_(folder_.path() / "events.jsonl"),
      explorer_record_(folder_.path() / "explorer.jsonl") {
  copy_into(from_build(app_program_path), program_);
  copy_into(from_build(fake_webview2_path), program_.parent_path() / "WebView2Loader.dll");
  // CreateProcess looks for a bare "explorer" in the starting program's folder first.
  copy_into(from_build(explorer_standin_path), program_.parent_path() / "explorer.exe");
  // Creates the events file empty before the program starts.
  std::ofstream(events_, std::ios::binary).flush();
  SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_LOG", log_.wstring().c_str());
  SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_EVENTS", events_.wstring().c_str());
  // A null value removes the variable, so a failure set by an earlier test in this process does
  // not reach the next program.
  SetEnvironmentVariableW(L"ZELK_FAKE_WEBVIEW2_FAIL", nullptr);
  SetEnvironmentVariableW(L"ZELK_EXPLORER_RECORD", explorer_record_.wstring().c_str());
}

Process AppUnderTest::start(const std::wstring& arguments) const {
  // The path is quoted because it may contain spaces. CreateProcessW may write to its command
  // line, so it gets a buffer of its own.
  std::wstring command = L"\"" + program_.wstring() + L"\"";
  if (!arguments.empty()) command += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program_.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      program_.parent_path().wstring().c_str(), &startup, &info)) {
    return Process();
  }
  return Process(info);
}

bool AppUnderTest::start_main(const std::wstring& arguments) {
  main_ = start(arguments);
  return main_.started() &&
         wait_for_line("{\"event\":\"NavigationStarting\",\"uri\":" + json(home_url()) + ",\"cancel\":false}", 0, 30s);
}

Lines AppUnderTest::log() const { return complete_lines(log_); }

Lines AppUnderTest::lines_since(size_t mark) const {
  const Lines all = log();
  // A mark beyond the end is limited to the log's size and gives no lines instead of an invalid
  // range.
  return Lines(all.begin() + static_cast<std::ptrdiff_t>(std::min(mark, all.size())), all.end());
}

bool AppUnderTest::wait_for_line(const std::string& line, size_t since, std::chrono::milliseconds limit) const {
  return eventually(
      [&] {
        const Lines after = lines_since(since);
        // The whole line must be equal, including the order of its fields.
        return std::find(after.begin(), after.end(), line) != after.end();
      },
      limit);
}

void AppUnderTest::play(const std::string& event) const {
  // The temporary stream closes at the end of the statement, which writes out the event together
  // with its line feed.
  std::ofstream(events_, std::ios::binary | std::ios::app) << event << "\n";
}

Lines AppUnderTest::play_until(const std::string& event, const std::string& outcome) const {
  // Taken before the event is played; otherwise a quick outcome could land before the mark and be
  // missed.
  const size_t before = mark();
  play(event);
  if (!wait_for_line(outcome, before)) return {};
  Lines lines = lines_since(before);
  // Cuts after the first outcome, so the result ends with it and later lines do not disturb a
  // comparison. An empty result means that the outcome did not come in time.
  lines.erase(std::find(lines.begin(), lines.end(), outcome) + 1, lines.end());
  return lines;
}

void AppUnderTest::post_message(const std::string& text, const std::string& sender) const {
  play_until("{\"event\":\"WebMessageReceived\",\"source\":" + json(sender) + ",\"text\":" + json(text) + "}",
             R"({"event":"WebMessageReceived","done":true})");
}

Lines AppUnderTest::explorer_arguments() const {
  Lines arguments;
  for (const std::string& line : complete_lines(explorer_record_)) {
    const size_t at = line.find("\"args\":");
    // Skips the seven characters of "args": and drops the closing brace, so args must be the last
    // field. In {"args":["x"]} the key is at 1 and the size is 14, which leaves 14 - 1 - 8 = 5
    // characters: ["x"].
    if (at != std::string::npos) arguments.push_back(line.substr(at + 7, line.size() - at - 8));
  }
  return arguments;
}

bool AppUnderTest::wait_for_explorer(size_t count, std::chrono::milliseconds limit) const {
  return eventually([&] { return explorer_arguments().size() >= count; }, limit);
}

HWND AppUnderTest::main_window_of(DWORD process_id) {
  TopLevelSearch search{process_id};
  // EnumWindows returns only after its last callback, so passing the address of a local is fine.
  // Without a match the result is null.
  EnumWindows(match_main_window, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace zelk::testing
