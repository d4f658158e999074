// The stand-in game (tests/wine/fake_game.cpp) as another process: a window of a given class in
// front, and keys injected with SendInput on request.
#pragma once

#include <windows.h>

#include <string>

namespace zelk::testing {

// The fake game process, driven one command at a time over its standard input and output.
class FakeGame {
 public:
  // `program` is zelk_fake_game.exe; its window gets the class `class_name`.
  FakeGame(const std::wstring& program, const std::wstring& class_name) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &to_child_, &inherit, 0) || !CreatePipe(&from_child_, &child_out, &inherit, 0)) return;
    SetHandleInformation(to_child_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(from_child_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_in;
    startup.hStdOutput = child_out;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::wstring command = L"\"" + program + L"\" " + class_name;
    started_ =
        CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process_) != 0;
    CloseHandle(child_in);
    CloseHandle(child_out);
    if (started_) first_answer_ = read_line();
  }
  ~FakeGame() {
    if (started_) {
      command("quit");
      WaitForSingleObject(process_.hProcess, 5000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (to_child_ != nullptr) CloseHandle(to_child_);
    if (from_child_ != nullptr) CloseHandle(from_child_);
  }

  bool started() const { return started_; }
  bool in_front() const { return first_answer_ == "ok"; }
  // What the game said after it started: "ok" when its window came to the front.
  const std::string& first_answer() const { return first_answer_; }

  // Sends one command line; true when the game answered "ok".
  bool command(const std::string& text) {
    const std::string line = text + "\n";
    DWORD written = 0;
    if (!WriteFile(to_child_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return false;
    return text == "quit" || read_line() == "ok";
  }

 private:
  std::string read_line() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(from_child_, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
    // The game's C runtime writes text mode: CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  HANDLE to_child_ = nullptr;
  HANDLE from_child_ = nullptr;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
  std::string first_answer_;
};

}  // namespace zelk::testing
