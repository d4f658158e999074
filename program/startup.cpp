/*
 * Takes one start from its arguments to the event loop by calling the steps in a fixed order. The
 * instance decision comes first, and a start that does not become the running instance returns
 * before it registers anything or starts a thread. After that come the data folder, the
 * registration, the event loop, the workers that are given its proxy, and last the window and the
 * web view. The view's callbacks refer to objects on run_startup's stack, so they may only be
 * called while it runs.
 */
#include "program/startup.h"

#include <system_error>

#include "app/core/fatal.h"
#include "app/core/folders.h"
#include "app/core/start_role.h"
#include "app/webview/navigation_policy.h"
#include "app/webview/window_settings.h"
#include "program/start_options.h"

namespace zelk {
namespace {

// The steps start threads; a thread that cannot be made ends start-up.
template <typename Start>
void start_worker(const char* name, Start&& start) {
  // std::thread's constructor reports a thread that cannot be made as std::system_error. Other
  // exceptions pass through, and one thrown later inside the new thread does not arrive here.
  try {
    start();
  } catch (const std::system_error&) {
    fail_internal(name);
  }
}

platform::WebViewBuilder web_view_builder(const StartOptions& options, const platform::Path& web_view_folder,
                                          PageCommandContext& commands, OfflineRetry& retry, const StartupSteps& steps,
                                          const ServiceOrigin& origin) {
  platform::WebViewBuilder builder;
  builder.first_url = options.start_url;
  builder.data_folder = web_view_folder;
  builder.engine = web_engine_options();
  builder.init_scripts = {initialisation_script()};
  builder.on_message = [&commands](const std::string& text, const std::string& sender_url) {
    handle_page_command(text, sender_url, commands);
  };
  // Copied into the callbacks, so they do not depend on `steps`. The command context and the retry
  // are captured by reference instead and must outlive the view's use of them.
  const OpenExternal open_external = steps.open_external;
  builder.on_navigation = [open_external, &origin, &retry](const std::string& url) {
    const NavigationDecision decision = filter_navigation(url, open_external, origin);
    // The retry hears only of addresses the window may really load, not of those the filter
    // refused.
    if (decision == NavigationDecision::allow) retry.navigation_allowed(url);
    return decision;
  };
  builder.on_new_window = [open_external](const std::string& url) { handle_new_window(url, open_external); };
  builder.on_permission = [&origin](PermissionKind kind, const std::string& page_url) {
    return should_allow_permission(kind, page_url, origin);
  };
  builder.top_level_scope = in_app_scope(origin);
  builder.on_authenticate = [&origin](const std::string& server_url) { return should_offer_login(server_url, origin); };
  builder.on_download = [open_external, &origin](const std::string& url, const std::string& document_url) {
    handle_download(url, document_url, open_external, origin);
  };
  builder.on_load_failed = [&retry](const std::string& url, platform::LoadFailure failure) {
    retry.load_failed(url, failure);
  };
  return builder;
}

}  // namespace

int run_startup(const std::vector<std::string>& arguments, const StartupSteps& steps, PageCommandActions& actions,
                const ServiceOrigin& origin) {
  // Read before the role is settled, because a handoff needs the start URL and the claim needs to
  // know about a restart.
  const StartOptions options = read_start_options(arguments, origin);

  const StartRole role = settle_start_role(
      options.restart, {steps.claim_single_instance, [&] { return steps.hand_over_start_url(options.start_url); },
                        steps.pause});
  // A start that was handed over ends silently, and one that met another program on the port shows
  // a warning first. Both return 0.
  if (role != StartRole::running_instance) {
    if (role == StartRole::port_taken) steps.show_warning_message(port_taken_caption, port_taken_text);
    return 0;
  }
  if (steps.open_display) steps.open_display();

  const std::string program_path = steps.program_path();
  const std::optional<platform::Path> data_folder = steps.data_folder();
  // Relies on fail_internal not returning: data_folder is dereferenced below without another test.
  if (!data_folder) fail_internal("no folder for the app's data");

  steps.register_url_protocol(program_path);
  steps.run_first_run_step(*data_folder, program_path);

  // Must come before the workers, since each of them gets its own clone of this proxy.
  const EventLoopProxy proxy = steps.create_event_loop();

  if (program_folder(program_path)) steps.remove_leftover_old_program(program_path);
  if (steps.start_updater) {
    start_worker("cannot start the updater thread", [&] { steps.start_updater(proxy.clone(), program_path); });
  }
  start_worker("cannot start the bridge server thread", [&] { steps.start_bridge_server(proxy.clone()); });
  // Shared with the key watcher, which outlives this function on the missing-engine path; the page
  // commands use it only inside the event loop, which never returns in the program.
  const auto key_watch = std::make_shared<KeyWatchState>();
  start_worker("cannot start the key watcher thread", [&] { steps.start_key_watcher(proxy.clone(), key_watch); });

  // Before the window: an engine would fail on the folder later and blame itself.
  const platform::Path web_view_folder = *data_folder / web_view_data_folder_name;
  if (steps.check_data_folder(web_view_folder) != FolderCheck::usable) {
    steps.show_warning_message(unusable_data_folder_caption, unusable_data_folder_text(web_view_folder));
    // The workers already run at this point. The entry points pass the returned code straight to
    // exit_process, which ends them too.
    return 0;
  }

  // A tray start gets its window as well, only minimised.
  if (!steps.build_main_window(options.tray)) fail_internal("cannot create the main window");

  PageCommandContext commands{*key_watch, program_path, actions, origin};
  // Made before the view because the view's callbacks need it, and given the view afterwards by
  // attach().
  OfflineRetry retry(steps.ui_timers, origin);
  platform::WebView* view =
      steps.build_web_view(web_view_builder(options, web_view_folder, commands, retry, steps, origin));
  if (view == nullptr) {
    steps.show_warning_message(steps.missing_engine.caption, steps.missing_engine.text);
    if (steps.missing_engine.download_url) steps.open_external(*steps.missing_engine.download_url);
    return 0;
  }
  // Comes before the network callback is set, so that try_now() finds a view to work on.
  retry.attach(*view);
  if (steps.on_network_back) steps.on_network_back([&retry] { retry.try_now(); });
  return steps.run_event_loop(retry);
}

}  // namespace zelk
