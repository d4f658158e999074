#pragma once
// The fixed order in which the app comes up. Every OS's entry point passes its real pieces as
// steps; the order, the hand-over of values between the steps and the failure paths live here.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bridge/key_watch_state.h"
#include "app/core/event_queue.h"
#include "app/core/single_instance.h"
#include "app/webview/page_commands.h"
#include "app/webview/service_url.h"
#include "app/webview/web_view_settings.h"
#include "platform/web_view.h"

namespace zelk {

struct StartupSteps {
  // Claims the single-instance port (keeping the listener for start_bridge_server); false when
  // another process holds it.
  std::function<bool(bool restart)> claim_single_instance;
  std::function<HandoffOutcome(const std::string& start_url)> hand_over_start_url;
  std::function<std::string()> program_path;
  std::function<std::optional<std::filesystem::path>()> data_folder;
  std::function<void(const std::string& program_path)> register_url_protocol;
  std::function<void(const std::filesystem::path& data_folder, const std::string& program_path)> run_first_run_step;
  // Creates the event loop on this thread and returns its proxy.
  std::function<EventLoopProxy()> create_event_loop;
  std::function<void(const std::string& program_path)> remove_leftover_old_program;
  // Empty in a build without the self-updater.
  std::function<void(EventLoopProxy proxy, const std::string& program_path)> start_updater;
  std::function<void(EventLoopProxy proxy)> start_bridge_server;
  // Shares ownership of the state: the watcher keeps it alive for as long as it runs.
  std::function<void(EventLoopProxy proxy, std::shared_ptr<KeyWatchState> key_watch)> start_key_watcher;
  // False when the system refuses the window.
  std::function<bool(bool minimised)> build_main_window;
  // False when the web view cannot be built.
  std::function<bool(platform::WebViewBuilder builder)> build_web_view;
  // A modal warning box; returns once the user has closed it.
  std::function<void(const std::string& caption, const std::string& text)> show_warning_message;
  std::function<void(const std::string& url)> open_external;
  // Runs the event loop with the event handler; in the program it does not return.
  std::function<int()> run_event_loop;

  // What this OS's users are told when build_web_view fails.
  MissingEngineNotice missing_engine;
};

// Brings the app up from its command-line arguments (program name first) and returns the exit
// code. A worker that cannot be started or a refused main window end the process as an internal
// error.
int run_startup(const std::vector<std::string>& arguments, const StartupSteps& steps, PageCommandActions& actions,
                const ServiceOrigin& origin = built_in_service_origin());

}  // namespace zelk
