// The start-up order with every OS-facing step replaced by a recorder.
#include "app/start/startup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <system_error>

#include "product/build_facts.h"
#include "app/webview/navigation_policy.h"
#include "platform/engine_options.h"
#include "tests/support/manual_timers.h"
#include "tests/support/recording_window.h"

namespace zelk {
namespace {

using ::testing::ElementsAre;

const ServiceOrigin origin = ServiceOrigin::from("https://zelkvoice.app");
// The web view's folder inside the fixture's data folder, as this OS writes it (a backslash on Windows).
const std::string web_view_folder = platform::path_to_utf8(platform::Path("/data/Zelk") / "webview");

PageCommandActions recording_actions(std::vector<std::string>& log) {
  PageCommandActions actions;
  actions.set_autostart = [&log](const std::string& path, bool on) {
    log.push_back("autostart " + path + (on ? " on" : " off"));
  };
  actions.create_shortcuts = [&log](const std::string& path, bool desktop) {
    log.push_back("shortcuts " + path + (desktop ? " desktop" : ""));
  };
  actions.quit = [&log] { log.push_back("quit"); };
  actions.restart = [&log](const std::string& path) { log.push_back("restart " + path); };
  return actions;
}

struct Fixture : ::testing::Test {
  std::vector<std::string> log;
  PageCommandActions actions = recording_actions(log);
  std::shared_ptr<EventQueue> queue = std::make_shared<EventQueue>();
  bool claim_succeeds = true;
  HandoffOutcome handoff = HandoffOutcome::handed_over;
  bool web_view_succeeds = true;
  std::string web_view_failure = "CreateCoreWebView2Controller failed: 0x80004005";
  FolderCheck folder_check = FolderCheck::usable;
  testing::RecordingWindow view;
  testing::ManualTimers clock;
  std::function<void()> network_back;
  std::string program_path = "/opt/zelk/zelkvoice";
  std::optional<platform::WebViewBuilder> builder;
  std::shared_ptr<KeyWatchState> key_watch;
  bool typing_seen_by_watcher = false;
  StartupSteps steps;

  Fixture() {
    steps.claim_single_instance = [this](bool restart) {
      log.push_back(restart ? "claim restart" : "claim");
      return claim_succeeds;
    };
    steps.hand_over_start_url = [this](const std::string& url) {
      log.push_back("hand over " + url);
      return handoff;
    };
    steps.pause = [this](std::chrono::milliseconds pause) { log.push_back("pause " + std::to_string(pause.count())); };
    steps.open_display = [this] { log.push_back("display"); };
    steps.program_path = [this] {
      log.push_back("program path");
      return program_path;
    };
    steps.data_folder = [] { return platform::Path("/data/Zelk"); };
    steps.register_url_protocol = [this](const std::string& path) { log.push_back("register " + path); };
    steps.run_first_run_step = [this](const platform::Path& data, const std::string& path) {
      log.push_back("first run " + platform::path_to_utf8(data) + " " + path);
    };
    steps.create_event_loop = [this] {
      log.push_back("event loop");
      return EventLoopProxy(queue);
    };
    steps.remove_leftover_old_program = [this](const std::string& path) { log.push_back("remove old " + path); };
    steps.start_updater = [this](EventLoopProxy, const std::string& path) { log.push_back("updater " + path); };
    steps.start_bridge_server = [this](EventLoopProxy) { log.push_back("bridge server"); };
    steps.start_key_watcher = [this](EventLoopProxy, std::shared_ptr<KeyWatchState> state) {
      key_watch = state;
      log.push_back("key watcher");
    };
    steps.build_main_window = [this](bool minimised) {
      log.push_back(minimised ? "main window minimised" : "main window");
      return true;
    };
    steps.check_data_folder = [this](const platform::Path& folder) {
      log.push_back("check " + platform::path_to_utf8(folder));
      return folder_check;
    };
    steps.build_web_view = [this](platform::WebViewBuilder b) -> BuiltWebView {
      log.push_back("web view " + b.first_url);
      builder = std::move(b);
      if (web_view_succeeds) return {&view, {}};
      return {nullptr, web_view_failure};
    };
    steps.ui_timers = clock.timers();
    steps.on_network_back = [this](std::function<void()> callback) { network_back = std::move(callback); };
    steps.show_warning_message = [this](const std::string& caption, const std::string& text) {
      log.push_back("warning " + caption + ": " + text);
    };
    steps.missing_engine = missing_webview2_notice();
    steps.open_external = [this](const std::string& url) { log.push_back("open external " + url); };
    steps.run_event_loop = [this](OfflineRetry&) {
      log.push_back("run");
      // What the page can do while the loop runs: the handlers must still reach the shared state.
      if (builder) builder->on_message("type 1", "https://zelkvoice.app/");
      typing_seen_by_watcher = key_watch != nullptr && key_watch->typing_detection_on();
      return 0;
    };
  }

  int start(std::vector<std::string> arguments) { return run_startup(arguments, steps, actions, origin); }
};

TEST_F(Fixture, RunningInstanceComesUpInOrder) {
  EXPECT_EQ(start({"zelkvoice", "zelkvoice://pair/AbC-1.x@y/more", "--tray"}), 0);
  EXPECT_THAT(log,
              ElementsAre("claim", "display", "program path", "register /opt/zelk/zelkvoice",
                          "first run /data/Zelk /opt/zelk/zelkvoice", "event loop", "remove old /opt/zelk/zelkvoice",
                          "updater /opt/zelk/zelkvoice", "bridge server", "key watcher", "check " + web_view_folder,
                          "main window minimised", "web view https://zelkvoice.app/#AbC-1.x@y", "run"));
  ASSERT_TRUE(builder);
  EXPECT_EQ(builder->data_folder, platform::Path("/data/Zelk/webview"));
  EXPECT_EQ(platform::chromium_switches(builder->engine),
            "--disable-background-timer-throttling --disable-renderer-backgrounding "
            "--disable-backgrounding-occluded-windows --autoplay-policy=no-user-gesture-required "
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,AudioServiceOutOfProcess");
  EXPECT_THAT(builder->init_scripts, ElementsAre("window.ZELK_APP='" + std::string(build_facts::version) + "';"));
  EXPECT_TRUE(typing_seen_by_watcher);  // the page commands and the key watcher share one state
}

constexpr char port_taken_warning[] =
    "warning ZelkVoice: ZelkVoice kann nicht starten, weil ein anderes Programm den Port 47812 belegt. Bitte dieses "
    "Programm beenden und ZelkVoice erneut starten.";

// A start that does not get the port hands over, or says why it cannot run; it writes nothing,
// opens no display and starts nothing either way.
TEST_F(Fixture, SecondInstanceOnlyHandsOverOrSaysThePortIsTaken) {
  struct Case {
    HandoffOutcome outcome;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {HandoffOutcome::handed_over, {"claim restart", "hand over https://zelkvoice.app/#T1"}},
      // Another program answered the line.
      {HandoffOutcome::foreign_holder, {"claim restart", "hand over https://zelkvoice.app/#T1", port_taken_warning}},
      // Its 5 s of claims are spent and nobody listens: said instead of vanishing.
      {HandoffOutcome::nobody_there, {"claim restart", "hand over https://zelkvoice.app/#T1", port_taken_warning}},
  };
  claim_succeeds = false;
  for (const Case& c : cases) {
    log.clear();
    handoff = c.outcome;
    EXPECT_EQ(start({"zelkvoice", "--restart", "zelkvoice:pair/T1", "zelkvoice:pair/T2"}), 0);
    EXPECT_EQ(log, c.log);
  }
}

// A bound port that nobody listens on is tried again 100 ms apart; once it is free this start runs.
TEST_F(Fixture, ARefusedHandoffRetriesTheClaimAndRunsOnceThePortIsFree) {
  int claims = 0;
  steps.claim_single_instance = [&](bool restart) {
    log.push_back(restart ? "claim restart" : "claim");
    return ++claims == 3;
  };
  handoff = HandoffOutcome::nobody_there;
  EXPECT_EQ(start({"zelkvoice", "zelkvoice:pair/T1"}), 0);
  ASSERT_GE(log.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 9),
            (std::vector<std::string>{"claim", "hand over https://zelkvoice.app/#T1", "pause 100", "claim",
                                      "hand over https://zelkvoice.app/#T1", "pause 100", "claim", "display",
                                      "program path"}));
  EXPECT_EQ(log.back(), "run");
}

TEST_F(Fixture, BuildWithoutUpdaterStartsNoUpdater) {
  steps.start_updater = nullptr;
  EXPECT_EQ(start({"zelkvoice"}), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "bridge server"), 1);
  for (const std::string& entry : log) EXPECT_NE(entry.rfind("updater", 0), 0u) << entry;
}

TEST_F(Fixture, ProgramPathWithoutFolderSkipsTheLeftoverRemoval) {
  program_path.clear();
  EXPECT_EQ(start({"zelkvoice"}), 0);
  for (const std::string& entry : log) EXPECT_NE(entry.rfind("remove old", 0), 0u) << entry;
  EXPECT_EQ(log.back(), "run");
}

// WebView2 can be installed from Microsoft's page; WebKitGTK comes with the system's packages.
TEST_F(Fixture, MissingEngineShowsThisSystemsMessage) {
  struct Case {
    const char* name;
    MissingEngineNotice notice;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {"WebView2",
       missing_webview2_notice(),
       {"web view https://zelkvoice.app/",
        "warning ZelkVoice: Für ZelkVoice fehlt die Microsoft WebView2 Runtime. Sie wird jetzt im Browser "
        "geöffnet, einfach installieren und ZelkVoice neu starten.",
        "open external https://go.microsoft.com/fwlink/p/?LinkId=2124703"}},
      {"WebKitGTK",
       missing_webkitgtk_notice(),
       {"key watcher", "check " + web_view_folder, "main window", "web view https://zelkvoice.app/",
        "warning ZelkVoice: ZelkVoice kann die Web-Engine nicht starten. Bitte WebKitGTK installieren bzw. das "
        "System aktualisieren."}},
  };
  web_view_succeeds = false;
  for (const Case& c : cases) {
    log.clear();
    steps.missing_engine = c.notice;
    EXPECT_EQ(start({"zelkvoice"}), 0) << c.name;
    ASSERT_GE(log.size(), c.tail.size()) << c.name;
    EXPECT_EQ(std::vector<std::string>(log.end() - c.tail.size(), log.end()), c.tail) << c.name;
  }
}

TEST_F(Fixture, MissingEngineLeavesTheKeyWatchStateToTheWatcher) {
  web_view_succeeds = false;
  EXPECT_EQ(start({"zelkvoice"}), 0);
  // Start-up has returned, but the key watcher thread still runs until the process ends: the state
  // it polls must still be alive, owned by the watcher alone.
  ASSERT_NE(key_watch, nullptr);
  EXPECT_EQ(key_watch.use_count(), 1);
  key_watch->set_typing_detection(true);
  EXPECT_TRUE(key_watch->typing_detection_on());
}

// The box says the same whatever failed; one line before it says which step, for a developer.
TEST_F(Fixture, AFailedWebViewBuildNamesItsStepBeforeTheBox) {
  web_view_succeeds = false;
  steps.show_warning_message = [](const std::string&, const std::string&) { std::fputs("the box\n", stderr); };
  const std::pair<std::string, std::string> cases[] = {
      {"CreateCoreWebView2Controller failed: 0x80004005",
       "ZelkVoice: web view: CreateCoreWebView2Controller failed: 0x80004005\nthe box\n"},
      {"", "the box\n"},  // nothing known: no line
  };
  for (const auto& [failure, said] : cases) {
    web_view_failure = failure;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(start({"zelkvoice"}), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), said) << failure;
  }
}

// A worker or a window that cannot be made stops start-up as an internal error: exit code 1, one
// line on stderr and nothing after it (no message box, no download page, no loop).
TEST_F(Fixture, AThreadOrTheWindowThatCannotBeMadeIsAnInternalError) {
  const auto refuse = [] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); };
  steps.build_web_view = [](platform::WebViewBuilder) -> BuiltWebView {
    std::fputs("web view\n", stderr);
    return {};
  };
  steps.show_warning_message = [](const std::string&, const std::string&) { std::fputs("warning\n", stderr); };
  steps.run_event_loop = [](OfflineRetry&) {
    std::fputs("run\n", stderr);
    return 0;
  };
  const std::pair<const char*, std::function<void(StartupSteps&)>> cases[] = {
      {"cannot start the updater thread",
       [&](StartupSteps& s) { s.start_updater = [&](EventLoopProxy, const std::string&) { refuse(); }; }},
      {"cannot start the bridge server thread",
       [&](StartupSteps& s) { s.start_bridge_server = [&](EventLoopProxy) { refuse(); }; }},
      {"cannot start the key watcher thread",
       [&](StartupSteps& s) {
         s.start_key_watcher = [&](EventLoopProxy, std::shared_ptr<KeyWatchState>) { refuse(); };
       }},
      {"cannot create the main window", [](StartupSteps& s) { s.build_main_window = [](bool) { return false; }; }},
  };
  for (const auto& [what, break_step] : cases) {
    StartupSteps broken = steps;
    break_step(broken);
    EXPECT_EXIT(run_startup({"zelkvoice"}, broken, actions, origin), ::testing::ExitedWithCode(1),
                std::string("^ZelkVoice: internal error: ") + what + "\n$")
        << what;
  }
}

// The handlers the web view is built with, as the page meets them while the loop runs (they refer
// to start-up's state, which lives only as long as the loop).
TEST_F(Fixture, WebViewHandlersApplyTheAppsPolicies) {
  std::vector<NavigationDecision> decisions;
  std::vector<bool> permissions;
  std::vector<bool> logins;
  std::vector<bool> in_scope;
  std::vector<bool> dialogs;
  std::vector<bool> trusted;
  steps.run_event_loop = [&](OfflineRetry&) {
    log.clear();
    for (const char* url : {"https://zelkvoice.app/room", "about:blank", "https://example.com/"}) {
      decisions.push_back(builder->on_navigation(url));
    }
    builder->on_new_window("https://example.com/popup", false);  // no click: dropped
    builder->on_new_window("https://zelkvoice.app/help", true);
    builder->on_new_window("https://zelkvoice.app/again", true);  // within the second: dropped
    for (const char* frame : {"https://zelkvoice.app/room", "https://example.com/frame", "about:srcdoc"}) {
      dialogs.push_back(builder->may_show_script_dialog(frame));
      trusted.push_back(builder->trusted_frames.contains(frame));
    }
    permissions.push_back(builder->on_permission(PermissionKind::microphone, "https://zelkvoice.app/"));
    permissions.push_back(builder->on_permission(PermissionKind::camera, "https://zelkvoice.app/"));
    permissions.push_back(builder->on_permission(PermissionKind::microphone, "https://example.com/"));
    for (const char* server : {"https://zelkvoice.app/", "https://example.com/"}) {
      logins.push_back(builder->on_authenticate(server));
    }
    for (const char* url : {"https://zelkvoice.app/room", "data:text/plain,x", "https://example.com/"}) {
      in_scope.push_back(builder->top_level_scope.contains(url));
    }
    builder->on_download("https://zelkvoice.app/export.zip", "https://zelkvoice.app/room");
    builder->on_download("https://example.com/thesis.odt", "https://example.com/");
    builder->on_message("auto 1", "https://zelkvoice.app/");
    builder->on_message("quit", "https://example.com/");  // a foreign document commands nothing
    builder->on_message("restart", "https://zelkvoice.app/x");
    return 0;
  };
  start({"zelkvoice"});

  EXPECT_THAT(decisions, ElementsAre(NavigationDecision::allow, NavigationDecision::cancel, NavigationDecision::cancel));
  EXPECT_THAT(permissions, ElementsAre(true, false, false));
  EXPECT_THAT(logins, ElementsAre(true, false));
  EXPECT_THAT(in_scope, ElementsAre(true, false, false));
  EXPECT_THAT(dialogs, ElementsAre(true, false, false));
  EXPECT_THAT(trusted, ElementsAre(true, false, false));
  ASSERT_TRUE(builder->bridge_script);
  EXPECT_NE(builder->bridge_script({"window.post", "k3y"}).find("p=window.post;"), std::string::npos);
  EXPECT_EQ(builder->script_dialog_title, "ZelkVoice");
  // about:blank reaches open_external, which drops what is neither https nor http.
  EXPECT_THAT(log, ElementsAre("open external about:blank", "open external https://example.com/",
                               "open external https://zelkvoice.app/help",
                               "open external https://zelkvoice.app/export.zip", "autostart /opt/zelk/zelkvoice on",
                               "restart /opt/zelk/zelkvoice"));
}

// The web view's data folder is tried before anything is shown: its own message, nothing opened,
// no window and no engine started, exit code 0.
TEST_F(Fixture, UnusableDataFolderSaysSoAndOpensNothing) {
  for (const FolderCheck check : {FolderCheck::cannot_create, FolderCheck::cannot_write}) {
    log.clear();
    folder_check = check;
    EXPECT_EQ(start({"zelkvoice"}), 0);
    EXPECT_THAT(std::vector<std::string>(log.end() - 3, log.end()),
                ElementsAre("key watcher", "check " + web_view_folder,
                            "warning ZelkVoice: ZelkVoice kann seinen Datenordner nicht anlegen oder nicht "
                            "beschreiben: " +
                                web_view_folder + ". Bitte die Schreibrechte prüfen."));
  }
}

// A failed load shows the offline page; a service page that passes the filter (the page's button)
// replaces the pending try; the next try follows on the UI-thread timer; word that the network is
// back tries at once.
TEST_F(Fixture, LoadFailuresReachTheOfflinePageAndItsTries) {
  const std::string home = "https://zelkvoice.app/";
  steps.run_event_loop = [&](OfflineRetry& retry) {
    builder->on_load_failed(home, platform::LoadFailure::network);
    EXPECT_TRUE(retry.waiting());
    EXPECT_EQ(builder->on_navigation(home), NavigationDecision::allow);
    EXPECT_FALSE(retry.waiting());
    clock.advance(std::chrono::seconds(2));
    builder->on_load_failed(home, platform::LoadFailure::network);
    clock.advance(std::chrono::seconds(4));
    builder->on_load_failed(home, platform::LoadFailure::network);
    if (network_back) network_back();
    return 0;
  };
  start({"zelkvoice"});
  EXPECT_THAT(view.log, ElementsAre("local page", "local page", "load " + home, "local page", "load " + home));
}

}  // namespace
}  // namespace zelk
