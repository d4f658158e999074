/*
 * Hands messages to the command handler together with the URL of the page that sent them, and
 * checks both places where an effect can show. Actions are replaced by lambdas that record each
 * call as text, so nothing is started, installed or ended. The watched keys and the typing switch
 * are read back from the shared state. Table cases use a fresh fixture each, so that no effect
 * carries over.
 */
#include "app/webview/page_commands.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

const ServiceOrigin origin = ServiceOrigin::from("https://zelkvoice.app");
const char service_page[] = "https://zelkvoice.app/";

struct RecordedActions : PageCommandActions {
  std::vector<std::string> calls;
  RecordedActions() {
    set_autostart = [this](const std::string& path, bool on) {
      calls.push_back("autostart " + path + (on ? " on" : " off"));
    };
    create_shortcuts = [this](const std::string& path, bool desktop) {
      calls.push_back("shortcuts " + path + (desktop ? " desktop" : " startmenu"));
    };
    quit = [this] { calls.push_back("quit"); };
    restart = [this](const std::string& path) { calls.push_back("restart " + path); };
  }
  // The lambdas hold this object's address. Those in a copy would still write to the calls of the
  // original.
  RecordedActions(const RecordedActions&) = delete;
  RecordedActions& operator=(const RecordedActions&) = delete;
};

// The context is built from the state and the actions, so it has to be declared after them.
struct Fixture {
  KeyWatchState state;
  RecordedActions actions;
  PageCommandContext context{state, "C:\\Zelk\\ZelkVoice.exe", actions, origin};

  void send(std::string_view message, std::string_view sender = service_page) {
    handle_page_command(message, sender, context);
  }
  std::vector<std::uint8_t> keys() {
    std::vector<std::uint8_t> out;
    state.copy_watched_keys(out);
    return out;
  }
};

TEST(HandlePageCommand, CarriesOutEachCommand) {
  // The program path in the expected calls comes from the context; no message carries one.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"auto 1", {"autostart C:\\Zelk\\ZelkVoice.exe on"}},
      {"auto 0", {"autostart C:\\Zelk\\ZelkVoice.exe off"}},
      {"shortcut", {"shortcuts C:\\Zelk\\ZelkVoice.exe desktop"}},
      {"quit", {"quit"}},
      {"restart", {"restart C:\\Zelk\\ZelkVoice.exe"}},
  };
  for (const auto& [message, calls] : cases) {
    Fixture f;
    f.send(message);
    EXPECT_EQ(f.actions.calls, calls) << message;
  }
}

TEST(HandlePageCommand, IgnoresNearMisses) {
  // Commands match exactly, including case and spaces: "auto 1" works, "auto 1 " does not.
  for (const char* message : {"b", "B 17", "auto 1 ", " auto 1", "QUIT", "Quit", "", "type 2", "type1", "shortcut\n",
                              "restart now", "auto", "b17"}) {
    Fixture f;
    // One key is set beforehand because a wrongly accepted message might clear the list, which an
    // empty list would not show.
    f.state.replace_watched_keys({5});
    f.send(message);
    EXPECT_TRUE(f.actions.calls.empty()) << message;
    EXPECT_EQ(f.keys(), std::vector<std::uint8_t>{5}) << message;
    EXPECT_FALSE(f.state.typing_detection_on()) << message;
  }
}

TEST(HandlePageCommand, ReplacesTheWatchedKeysAndSwitchesTyping) {
  Fixture f;
  f.send("b 17,18");
  EXPECT_EQ(f.keys(), (std::vector<std::uint8_t>{17, 18}));
  // Spaces around a number and a leading plus are accepted. The new list replaces the old one, so
  // 17 and 18 appear once.
  f.send("b 17, 18 ,+19");
  EXPECT_EQ(f.keys(), (std::vector<std::uint8_t>{17, 18, 19}));
  // The space makes this a valid command with an empty list, which clears the keys. A bare "b" is
  // ignored.
  f.send("b ");
  EXPECT_TRUE(f.keys().empty());

  f.send("type 1");
  EXPECT_TRUE(f.state.typing_detection_on());
  // Sending it twice keeps detection on: the command sets the switch and does not toggle it.
  f.send("type 1");
  EXPECT_TRUE(f.state.typing_detection_on());
  f.send("type 0");
  EXPECT_FALSE(f.state.typing_detection_on());
  EXPECT_TRUE(f.actions.calls.empty());
}

TEST(HandlePageCommand, ObeysOnlyTheServicesOwnPages) {
  const std::pair<const char*, bool> senders[] = {
      {"https://zelkvoice.app/", true},
      {"https://zelkvoice.app/room#x", true},
      {"https://www.zelkvoice.app/", true},
      {"about:blank", false},
      {"data:text/html,<script>ipc.postMessage('quit')</script>", false},
      {"https://evil.example/", false},
      {"http://zelkvoice.app/", false},
      {"", false},
  };
  for (const auto& [sender, obeyed] : senders) {
    Fixture f;
    // One message for the keys, one for typing and two for actions, hence two recorded calls when
    // the sender is obeyed.
    f.send("b 17", sender);
    f.send("type 1", sender);
    f.send("auto 1", sender);
    f.send("quit", sender);
    EXPECT_EQ(f.keys().size(), obeyed ? 1u : 0u) << sender;
    EXPECT_EQ(f.state.typing_detection_on(), obeyed) << sender;
    EXPECT_EQ(f.actions.calls.size(), obeyed ? 2u : 0u) << sender;
  }
}

}  // namespace
}  // namespace zelk
