#include "app/start/startup.h"

#include <system_error>

#include "app/core/fatal.h"
#include "app/core/folders.h"
#include "app/core/start_role.h"
#include "app/webview/external_open_limit.h"
#include "app/webview/navigation_policy.h"
#include "app/webview/page_bridge.h"
#include "app/webview/web_process_recovery.h"
#include "app/webview/window_settings.h"
#include "app/start/start_options.h"

namespace zelk {
namespace {

// The steps start threads; a thread that cannot be made ends start-up.
template <typename Start>
void start_worker(const char* name, Start&& start) {
  try {
    start();
  } catch (const std::system_error&) {
    fail_internal(name);
  }
}

platform::WebViewBuilder web_view_builder(const StartOptions& options, const platform::Path& web_view_folder,
                                          PageCommandContext& commands, OfflineRetry& retry,
                                          WebProcessRecovery& recovery, const StartupSteps& steps,
                                          const ServiceOrigin& origin) {
  platform::WebViewBuilder builder;
  builder.first_url = options.start_url;
  builder.data_folder = web_view_folder;
  builder.engine = web_engine_options();
  builder.init_scripts = {initialisation_script()};
  builder.bridge_script = page_bridge_script;
  builder.on_message = [&commands](const std::string& text, const std::string& sender_url) {
    handle_page_command(text, sender_url, commands);
  };
  const OpenExternal open_external = steps.open_external;
  builder.on_navigation = [open_external, &origin, &retry](const std::string& url) {
    const NavigationDecision decision = filter_navigation(url, open_external, origin);
    if (decision == NavigationDecision::allow) retry.navigation_allowed(url);
    return decision;
  };
  // Shared with the threads WebView2 hands new windows to.
  builder.on_new_window = [open_external, limit = std::make_shared<ExternalOpenLimit>()](const std::string& url,
                                                                                       bool user_initiated) {
    handle_new_window(url, user_initiated, *limit, open_external);
  };
  builder.on_permission = [&origin](PermissionKind kind, const std::string& requesting_url) {
    return should_allow_permission(kind, requesting_url, origin);
  };
  builder.may_show_script_dialog = [&origin](const std::string& frame_url) {
    return may_show_script_dialog(frame_url, origin);
  };
  builder.script_dialog_title = script_dialog_title;
  builder.leave_page_question = leave_page_question;
  builder.trusted_frames = service_scope(origin);
  builder.on_web_process_failed = [&recovery] { recovery.process_failed(); };
  builder.top_level_scope = service_scope(origin);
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
  const StartOptions options = read_start_options(arguments, origin);
  if (!become_running_instance(options.restart, options.start_url, steps)) return 0;
  return run_running_instance(options, steps, actions, origin);
}

int run_running_instance(const StartOptions& options, const StartupSteps& steps, PageCommandActions& actions,
                         const ServiceOrigin& origin) {
  if (steps.open_display) steps.open_display();

  const std::string program_path = steps.program_path();
  const std::optional<platform::Path> data_folder = steps.data_folder();
  if (!data_folder) fail_internal("no folder for the app's data");

  steps.register_url_protocol(program_path);
  steps.run_first_run_step(*data_folder, program_path);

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
    return 0;
  }

  if (!steps.build_main_window(options.tray)) fail_internal("cannot create the main window");

  PageCommandContext commands{*key_watch, program_path, actions, origin};
  OfflineRetry retry(steps.ui_timers, origin);
  WebProcessRecovery recovery(retry);
  const BuiltWebView built =
      steps.build_web_view(web_view_builder(options, web_view_folder, commands, retry, recovery, steps, origin));
  platform::WebView* view = built.view;
  if (view == nullptr) {
    // The box says the same whatever went wrong; the line says where, for whoever looks.
    if (!built.failure.empty()) report_to_developer("web view: " + built.failure);
    steps.show_warning_message(steps.missing_engine.caption, steps.missing_engine.text);
    if (steps.missing_engine.download_url) steps.open_external(*steps.missing_engine.download_url);
    return 0;
  }
  retry.attach(*view);
  if (steps.on_network_back) steps.on_network_back([&retry] { retry.try_now(); });
  return steps.run_event_loop(retry);
}

}  // namespace zelk
