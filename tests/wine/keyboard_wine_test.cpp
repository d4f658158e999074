// The Win32 key probe under Wine, against a stand-in game window in another process that injects
// key presses with SendInput.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/keys/key_watcher.h"
#include "app/keys/key_watcher_thread.h"
#include "platform/keyboard.h"
#include "tests/support/key_probe_checks.h"

namespace zelk {
namespace {

using testing::eventually;
using testing::reads_down;

using namespace std::chrono_literals;

std::wstring helper_path() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder + L"zelk_fake_game.exe";
}

// The fake game process, driven one command at a time over its standard input and output.
class FakeGame {
 public:
  explicit FakeGame(const std::wstring& class_name) {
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
    std::wstring command = L"\"" + helper_path() + L"\" " + class_name;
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

constexpr std::uint8_t key_k = 0x4B;
constexpr std::uint8_t key_l = 0x4C;
constexpr std::uint8_t key_control = 0x11;

TEST(WindowsKeyProbe, SeesInjectedKeysAndTheGameWindow) {
  FakeGame game(L"grcWindow");
  ASSERT_TRUE(game.started()) << "cannot start the fake game";
  ASSERT_TRUE(game.in_front()) << "the fake game did not come to the front: " << game.first_answer();
  const std::unique_ptr<platform::KeyProbe> probe = platform::open_key_probe();

  EXPECT_EQ(probe->foreground_class_name(), "grcWindow");
  EXPECT_FALSE(reads_down(*probe, key_k));
  ASSERT_TRUE(game.command("down 75"));
  EXPECT_TRUE(eventually([&] { return reads_down(*probe, key_k); }));
  ASSERT_TRUE(game.command("up 75"));
  EXPECT_TRUE(eventually([&] { return !reads_down(*probe, key_k); }));
}

// Bit 0: pressed and released between two queries.
TEST(WindowsKeyProbe, ReportsATapBetweenTwoQueries) {
  FakeGame game(L"grcWindow");
  ASSERT_TRUE(game.in_front());
  const std::unique_ptr<platform::KeyProbe> probe = platform::open_key_probe();
  probe->key_state(key_l);
  // Wine answers a key that was up from a cache for 50 ms unless this process saw input meanwhile.
  std::this_thread::sleep_for(80ms);
  ASSERT_TRUE(game.command("tap 76"));
  const std::uint16_t state = probe->key_state(key_l);
  EXPECT_EQ(state & platform::key_down_now, 0);
  EXPECT_NE(state & platform::key_pressed_since_last_query, 0) << "state " << state;
}

TEST(WindowsKeyProbe, ClassNameIsCaseSensitive) {
  FakeGame game(L"GRCWINDOW");
  ASSERT_TRUE(game.in_front());
  const std::unique_ptr<platform::KeyProbe> probe = platform::open_key_probe();
  EXPECT_EQ(probe->foreground_class_name(), "GRCWINDOW");
}

// Keeps what a pass posts; the clock is the steady one.
struct Recorder {
  std::vector<AppEvent> events;
  KeyWatchCalls calls() {
    return {.now = [] { return std::chrono::steady_clock::now(); },
            .send = [this](AppEvent event) { events.push_back(std::move(event)); }};
  }
};

// Push-to-talk over the real probe, a tap included: the game flag follows the window in front.
TEST(WindowsKeyProbe, WatcherReportsKeysWithTheGameFlag) {
  const std::unique_ptr<platform::KeyProbe> probe = platform::open_key_probe();
  Recorder recorder;
  KeyWatcher watcher(*probe, recorder.calls());
  const std::vector<std::uint8_t> watched = {key_control, key_k};
  auto posts = [&](const std::vector<AppEvent>& expected) {
    return eventually([&] {
             recorder.events.clear();
             watcher.step(watched, false);
             return !recorder.events.empty();
           }) &&
           recorder.events == expected;
  };
  watcher.step(watched, false);
  {
    FakeGame game(L"grcWindow");
    ASSERT_TRUE(game.in_front());
    ASSERT_TRUE(game.command("down 17"));
    EXPECT_TRUE(posts({AppEvent::Key{key_control, 1, 1}}));
    ASSERT_TRUE(game.command("up 17"));
    EXPECT_TRUE(posts({AppEvent::Key{key_control, 0, 1}}));
    ASSERT_TRUE(game.command("tap 75"));
    EXPECT_TRUE(posts({AppEvent::Key{key_k, 1, 1}, AppEvent::Key{key_k, 0, 1}}));
  }
  {
    FakeGame other(L"Notepad");
    ASSERT_TRUE(other.in_front());
    ASSERT_TRUE(other.command("down 75"));
    EXPECT_TRUE(posts({AppEvent::Key{key_k, 1, 0}}));
    ASSERT_TRUE(other.command("up 75"));
    EXPECT_TRUE(posts({AppEvent::Key{key_k, 0, 0}}));
  }
}

// The pause between passes must neither return at once nor round far up.
TEST(WindowsKeyProbe, SleepsBetweenPollsForAboutTheInterval) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 25; ++i) platform::sleep_between_polls(8ms);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 200ms);
  EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace zelk
