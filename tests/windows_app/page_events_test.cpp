// What ZelkVoice.exe evaluates in the page for watched keys and typing: the keys are pressed with
// SendInput by the game stand-in, whose "grcWindow" window is in front.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/wine/fake_game_process.h"
#include "tests/windows_app/app_paths.h"
#include "tests/windows_app/app_under_test.h"

namespace zelk::testing {
namespace {

// Each test posts page commands to a running app, lets a FakeGame press keys on command and looks
// in the double's log for the exact script the app ran. The game window must be in front before
// the first press, since that decides the game flag. Waits start from a mark taken just before the
// key, because the same script may have been logged earlier.
std::wstring fake_game_program() {
  std::wstring path = L"Z:" + std::filesystem::path(fake_game_path).wstring();
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

std::string executed(const std::string& script) {
  return R"({"call":"ICoreWebView2.ExecuteScript","args":[)" + json(script) + ",null]}";
}

// GoogleTest makes a new fixture for each test, so watched keys and the typing switch do not carry
// over.
class PageEvents : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(app_.start_main()); }

  // Presses and releases `key` in the game, waiting for the app's script of each.
  void press(FakeGame& game, int key, const std::string& down_script, const std::string& up_script) {
    // A failed ASSERT below leaves only this helper; the calling test goes on.
    size_t before = app_.mark();
    ASSERT_TRUE(game.command("down " + std::to_string(key)));
    EXPECT_TRUE(app_.wait_for_line(executed(down_script), before));
    before = app_.mark();
    ASSERT_TRUE(game.command("up " + std::to_string(key)));
    // An empty up_script means that the release is not checked, as for typing.
    if (!up_script.empty()) {
      EXPECT_TRUE(app_.wait_for_line(executed(up_script), before));
    }
  }

  AppUnderTest app_;
};

TEST_F(PageEvents, AWatchedKeyCallsTheKeyHookWithTheGameFlag) {
  app_.post_message("b 75,76", home_url());
  FakeGame game(fake_game_program(), L"grcWindow");
  ASSERT_TRUE(game.in_front()) << game.first_answer();
  // The script's arguments are the key, 1 for down or 0 for up, and 1 while the game's window
  // class is in front.
  press(game, 75, "window.zelkKey&&window.zelkKey(75,1,1)", "window.zelkKey&&window.zelkKey(75,0,1)");
  press(game, 76, "window.zelkKey&&window.zelkKey(76,1,1)", "window.zelkKey&&window.zelkKey(76,0,1)");

  FakeGame other(fake_game_program(), L"Notepad");
  ASSERT_TRUE(other.in_front()) << other.first_answer();
  // Key 75 is still watched, but the window in front has another class, so the last argument
  // becomes 0.
  press(other, 75, "window.zelkKey&&window.zelkKey(75,1,0)", "window.zelkKey&&window.zelkKey(75,0,0)");
}

TEST_F(PageEvents, KeysFromAForeignSenderAreNotWatched) {
  app_.post_message("b 75", "https://foreign.test/");
  FakeGame game(fake_game_program(), L"grcWindow");
  ASSERT_TRUE(game.in_front()) << game.first_answer();
  const size_t before = app_.mark();
  ASSERT_TRUE(game.command("down 75"));
  EXPECT_FALSE(app_.appears(executed("window.zelkKey&&window.zelkKey(75,1,1)"), before, 500ms));
  // Released even though nothing was expected, so the key does not stay down for later tests.
  ASSERT_TRUE(game.command("up 75"));
}

TEST_F(PageEvents, TypingCallsTheTypingHookOnlyWhileSwitchedOn) {
  FakeGame game(fake_game_program(), L"grcWindow");
  ASSERT_TRUE(game.in_front()) << game.first_answer();
  const std::string typing = "window.zelkType&&window.zelkType()";

  size_t before = app_.mark();
  ASSERT_TRUE(game.command("down 65"));
  ASSERT_TRUE(game.command("up 65"));
  EXPECT_FALSE(app_.appears(executed(typing), before, 500ms)) << "typing detection is off at start";

  app_.post_message("type 1", home_url());
  // Key 66 was never registered with "b", so typing detection does not depend on the watched keys.
  press(game, 66, typing, "");

  app_.post_message("type 0", home_url());
  before = app_.mark();
  ASSERT_TRUE(game.command("down 67"));
  ASSERT_TRUE(game.command("up 67"));
  EXPECT_FALSE(app_.appears(executed(typing), before, 500ms));
}

}  // namespace
}  // namespace zelk::testing
