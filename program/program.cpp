/*
 * Connects the start-up order to the real platform. program_steps fills a StartupSteps with
 * lambdas around one ProgramParts, and run_startup or run_running_instance calls them. run_program
 * first lets run_command_action answer the one-off commands, and only an ordinary start gets as
 * far as the steps; run_program_after_claim begins with a listener that is already claimed. Later
 * steps use what earlier ones stored in the parts, so their order matters: the listener before the
 * bridge, the shell before the loop, both before the window and the web view. Parts and choices
 * are captured by reference and must outlive the steps.
 */
#include "program/program.h"

#include <memory>
#include <optional>
#include <thread>

#include "app/bridge/bridge_server.h"
#include "app/core/build_config.h"
#include "app/core/data_folder_check.h"
#include "app/core/fatal.h"
#include "app/core/folders.h"
#include "app/keys/key_watcher_thread.h"
#include "app/system/first_run.h"
#include "app/system/system_integration.h"
#include "app/system/uninstall_integration.h"
#include "app/update/updater.h"
#include "app/webview/navigation_policy.h"
#include "app/webview/window_settings.h"
#include "assets/window_icon.h"
#include "program/service_origin.h"
#include "platform/browser.h"
#include "platform/console.h"
#include "platform/dialog.h"
#include "platform/environment.h"
#include "platform/network_monitor.h"
#include "platform/process.h"
#include "platform/ui_timer.h"
#include "platform/web_view.h"
#include "platform/window_shell.h"
#include "app/start/command_action.h"
#include "app/start/event_handler.h"
#include "app/start/event_loop.h"
#include "app/start/instance_steps.h"
#include "app/start/start_options.h"
#include "app/start/startup.h"

namespace zelk {
namespace {

PageCommandActions system_page_command_actions() {
  PageCommandActions actions;
  actions.set_autostart = set_autostart;
  actions.create_shortcuts = create_shortcuts;
  actions.quit = [] { platform::exit_process(0); };
  // The new process is started first, because nothing runs after exit_process. The two can overlap
  // for a moment, and "--restart" tells the new one that it is replacing a running instance.
  actions.restart = [](const std::string& program_path) {
    (void)platform::start_process({program_path, {"--restart"}, false});
    platform::exit_process(0);
  };
  return actions;
}

platform::MainWindowSettings main_window_settings() {
  platform::MainWindowSettings settings;
  settings.title = main_window_title;
  settings.client_width = initial_client_width;
  settings.client_height = initial_client_height;
  settings.minimum_width = minimum_client_width;
  settings.minimum_height = minimum_client_height;
  settings.icon_rgba = window_icon_rgba;
  settings.icon_size = window_icon_size;
  return settings;
}

// Hands a web address to the system browser; anything but https and http is dropped.
void open_in_browser(const std::string& url) {
  if (const auto launch = external_launch_for(url, platform::browser_launcher)) {
    (void)platform::start_process({launch->program, launch->arguments, false});
  }
}

// Used by both the start-up and the uninstall, so with the same choices and environment they
// arrive at the same folder. Separate rules would let the uninstall look somewhere other than
// where the app kept its data.
std::optional<platform::Path> app_data_folder(const ProgramChoices& choices) {
  return data_folder([](const char* name) { return platform::environment_variable(name); }, platform::temp_folder(),
                     choices.data_folder_rules);
}

UninstallDialogs uninstall_dialogs() {
  UninstallDialogs dialogs;
  dialogs.ask = [](const std::string& text) { return platform::ask_question(uninstall_caption, text); };
  dialogs.tell = [](const std::string& text) { platform::show_information_message(uninstall_caption, text); };
  dialogs.warn = [](const std::string& text) { platform::show_warning_message(uninstall_caption, text); };
  return dialogs;
}

// For whoever started the program from a command line; a box where there is none.
int print_for_the_user(const std::string& text) {
  if (!platform::write_standard_output(text)) platform::show_information_message(main_window_title, text);
  // The code is 0 whether the text went to standard output or into the box.
  return 0;
}

}  // namespace

// An empty result means "go on starting", while a finished "--version" gives an optional that
// holds 0. Callers must therefore test the optional itself and not the number in it.
std::optional<int> run_command_action(const std::vector<std::string>& arguments, const ProgramChoices& choices) {
  // None of these starts an instance: no port, no registry value, no window.
  const CommandAction action = read_command_action(arguments);
  switch (action.kind) {
    case CommandAction::Kind::help:
      return print_for_the_user(usage_text());
    case CommandAction::Kind::version:
      return print_for_the_user(version_text());
    case CommandAction::Kind::uninstall: {
      // Settled before any question is asked: without a folder the uninstall ends with code 1 and
      // has changed nothing.
      const std::optional<platform::Path> folder = app_data_folder(choices);
      if (!folder) {
        report_to_developer("uninstall: no data folder");
        return 1;
      }
      // Its questions could not be asked, and an unasked question must not pass for "Nein".
      if (!action.quiet && choices.needs_x_display && !platform::can_show_boxes()) {
        // A quiet run asks nothing and can do without a display, so only a run with questions ends
        // here, before uninstall() is called.
        fail_no_display(platform::environment_variable("DISPLAY"));
      }
      return uninstall(platform::program_path(), *folder, action.quiet, uninstall_dialogs());
    }
    case CommandAction::Kind::finish_uninstall:
      finish_uninstall(action.waited_handle, action.program_path);
      return 0;
    case CommandAction::Kind::start:
      break;
  }
  return std::nullopt;
}

namespace {

// What the running instance owns while it starts; the steps below fill it in.
struct ProgramParts {
  // Filled by the claim, or directly by run_program_after_claim, and moved out again when the
  // bridge server starts.
  std::optional<platform::Listener> listener;
  // Members are destroyed in reverse order, so the web view and the loop go before the shell they
  // were made from. Keep the shell above them.
  std::unique_ptr<platform::WindowShell> shell;
  std::unique_ptr<EventLoop> loop;
  std::unique_ptr<platform::WebView> web_view;
};

// Everything below is handed `origin`.
StartupSteps program_steps(ProgramParts& parts, const ProgramChoices& choices, const ServiceOrigin& origin) {
  StartupSteps steps;
  // Assigns only the InstanceSteps base of the object. The Linux program's first part gets its
  // steps from the same function, so both settle the instance in the same way.
  static_cast<InstanceSteps&>(steps) = program_instance_steps(parts.listener, platform::show_warning_message);
  auto& shell = parts.shell;
  auto& loop = parts.loop;
  auto& web_view = parts.web_view;
  steps.program_path = [] { return platform::program_path(); };
  steps.data_folder = [&choices] { return app_data_folder(choices); };
  // The installed-apps entry goes with the protocol: a moved or updated program stays right.
  steps.register_url_protocol = [&origin](const std::string& program_path) {
    register_url_protocol(program_path);
    write_uninstall_entry(program_path, origin.bare_origin);
  };
  steps.run_first_run_step = [](const platform::Path& folder, const std::string& program_path) {
    run_first_run_step(folder, program_path, create_shortcuts);
  };
  // Up to two steps call this, and only the first call creates the shell. With needs_x_display,
  // open_display creates it and create_event_loop then finds it there; otherwise create_event_loop
  // creates it. Each step holds its own copy of the lambda, but the copies refer to the same
  // pointer in the parts.
  const auto create_shell = [&shell, &choices] {
    if (shell) return;
    shell = platform::WindowShell::create();
    if (!shell && choices.needs_x_display) fail_no_display(platform::environment_variable("DISPLAY"));
    if (!shell) fail_internal("cannot reach the display");
  };
  // Linux: a start without a display must end before it writes desktop entries it cannot use.
  if (choices.needs_x_display) steps.open_display = create_shell;
  steps.create_event_loop = [&shell, &loop, create_shell] {
    create_shell();
    // The waker comes from the shell, so the shell must exist by now.
    loop = std::make_unique<EventLoop>(shell->waker(), [](int code) { platform::exit_process(code); });
    return loop->proxy();
  };
  steps.remove_leftover_old_program = remove_leftover_old_program;
  // Without self_update the step stays empty, and run_startup tests it before the call.
  if (build_config::self_update) {
    steps.start_updater = [&origin](EventLoopProxy proxy, const std::string& program_path) {
      // std::thread copies its arguments, so the detached thread does not depend on the caller's
      // program_path.
      std::thread(run_updater, std::move(proxy), program_path, origin.bare_origin).detach();
    };
  }
  steps.start_bridge_server = [&listener = parts.listener, &origin](EventLoopProxy proxy) {
    // Moves the listener out of the parts, so this step can run only once and only after the claim
    // has filled it.
    std::thread(run_bridge_server, std::move(proxy), std::move(*listener), origin).detach();
  };
  steps.start_key_watcher = [](EventLoopProxy proxy, std::shared_ptr<KeyWatchState> state) {
    // run_key_watcher gets a plain reference, so the lambda holds the shared_ptr to keep the state
    // alive as long as the thread runs.
    std::thread([proxy = std::move(proxy), state = std::move(state)] { run_key_watcher(proxy, *state); }).detach();
  };
  steps.build_main_window = [&shell](bool minimised) {
    if (!shell->build_main_window(main_window_settings())) return false;
    if (minimised) shell->main_window().set_minimised(true);
    return true;
  };
  steps.check_data_folder = check_writable_folder;
  steps.build_web_view = [&shell, &web_view](platform::WebViewBuilder builder) {
    platform::WebViewBuild built = platform::build_web_view(*shell, std::move(builder));
    // The parts become the owner and the caller gets just a pointer, null when no view was built.
    web_view = std::move(built.view);
    return BuiltWebView{web_view.get(), std::move(built.failure)};
  };
  steps.ui_timers = {platform::start_ui_timer, platform::cancel_ui_timer};
  steps.on_network_back = platform::on_network_back;
  steps.open_external = open_in_browser;
  steps.run_event_loop = [&shell, &loop, &web_view, &origin](OfflineRetry& retry) -> int {
    // The handler lives in this call's frame and is attached before the shell runs, so that the
    // first events already find it.
    EventHandler handler(loop->proxy(), *web_view, shell->main_window(), retry, origin);
    loop->attach(handler);
    shell->run(*loop);
  };
  steps.missing_engine = choices.missing_engine;
  return steps;
}

}  // namespace

// The built-in origin is read here (and, for the start URL it hands over, by the Linux program's
// first part) and handed to everything else: the page, the bridge, the updater and the
// installed-apps entry.
int run_program(const std::vector<std::string>& arguments, const ProgramChoices& choices) {
  if (const std::optional<int> code = run_command_action(arguments, choices)) return *code;
  const ServiceOrigin& origin = built_in_service_origin();
  // Declared before the steps, because their lambdas refer to it and it has to be destroyed after
  // them.
  ProgramParts parts;
  const StartupSteps steps = program_steps(parts, choices, origin);
  PageCommandActions actions = system_page_command_actions();
  return run_startup(arguments, steps, actions, origin);
}

// Does not look for commands such as "--uninstall": the Linux main has dealt with help, version
// and uninstall before it gets here.
int run_program_after_claim(const std::vector<std::string>& arguments, const ProgramChoices& choices,
                            platform::Listener listener) {
  const ServiceOrigin& origin = built_in_service_origin();
  ProgramParts parts;
  // Stands in for the claim step, which would otherwise have stored the listener that the bridge
  // step takes.
  parts.listener = std::move(listener);
  const StartupSteps steps = program_steps(parts, choices, origin);
  PageCommandActions actions = system_page_command_actions();
  return run_running_instance(read_start_options(arguments, origin), steps, actions, origin);
}

}  // namespace zelk
