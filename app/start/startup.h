#pragma once
// The fixed order in which the app comes up. Every OS's entry point passes its real pieces as
// steps; the order, the hand-over of values between the steps and the failure paths live here.
#include "platform/path.h"
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/data_folder_check.h"
#include "app/core/event_queue.h"
#include "app/core/single_instance.h"
#include "app/core/start_role.h"
#include "app/keys/key_watch_state.h"
#include "app/webview/offline_retry.h"
#include "app/webview/page_commands.h"
#include "app/webview/service_url.h"
#include "app/webview/window_settings.h"
#include "platform/web_view.h"
#include "app/start/start_options.h"

namespace zelk {

// The web view the program owns, or why it could not be built (the failed step and the engine's
// code, e.g. "CreateCoreWebView2Controller failed: 0x80004005").
struct BuiltWebView {
  platform::WebView* view = nullptr;
  std::string failure;
};

// The instance decision's steps first (its warning box also serves the later failures), then the
// running instance's.
struct StartupSteps : InstanceSteps {
  // Opens the display the window will need and ends the process when there is none, before
  // anything is written into the user's profile; empty where a window needs no such step.
  std::function<void()> open_display;
  std::function<std::string()> program_path;
  std::function<std::optional<platform::Path>()> data_folder;
  std::function<void(const std::string& program_path)> register_url_protocol;
  std::function<void(const platform::Path& data_folder, const std::string& program_path)> run_first_run_step;
  // Creates the event loop on this thread and returns its proxy.
  std::function<EventLoopProxy()> create_event_loop;
  std::function<void(const std::string& program_path)> remove_leftover_old_program;
  // Empty in a build without the self-updater.
  std::function<void(EventLoopProxy proxy, const std::string& program_path)> start_updater;
  std::function<void(EventLoopProxy proxy)> start_bridge_server;
  // Shares ownership of the state: the watcher keeps it alive for as long as it runs.
  std::function<void(EventLoopProxy proxy, std::shared_ptr<KeyWatchState> key_watch)> start_key_watcher;
  // Whether the web view's data folder can be made and written; its answer is final.
  std::function<FolderCheck(const platform::Path& folder)> check_data_folder;
  // False when the system refuses the window.
  std::function<bool(bool minimised)> build_main_window;
  // The web view, which the program owns; no view when it cannot be built.
  std::function<BuiltWebView(platform::WebViewBuilder builder)> build_web_view;
  // One-shot timers on the UI thread for the offline page's tries.
  RetryTimers ui_timers;
  // Calls back on the UI thread whenever the network is there again; empty where the system says
  // nothing of it.
  std::function<void(std::function<void()> callback)> on_network_back;
  std::function<void(const std::string& url)> open_external;
  // Runs the event loop with the event handler, which sends its navigations through `retry`; in
  // the program it does not return.
  std::function<int(OfflineRetry& retry)> run_event_loop;

  // What this OS's users are told when build_web_view fails.
  MissingEngineNotice missing_engine;
};

// Brings the app up from its command-line arguments (program name first) and returns the exit
// code. A worker that cannot be started or a refused main window end the process as an internal
// error; a web view data folder that cannot be made or written is said in a message box.
int run_startup(const std::vector<std::string>& arguments, const StartupSteps& steps, PageCommandActions& actions,
                const ServiceOrigin& origin);

// Start-up after the instance decision, in the process that holds the port: what run_startup does
// once become_running_instance has said yes. For a program that made the decision before it loaded
// the window (its claim step is then not called).
int run_running_instance(const StartOptions& options, const StartupSteps& steps, PageCommandActions& actions,
                         const ServiceOrigin& origin);

}  // namespace zelk
