#include "app/start/event_handler.h"

#include <system_error>
#include <thread>

#include "app/core/fatal.h"

namespace zelk {

std::string key_script(const AppEvent::Key& key) {
  return "window.zelkKey&&window.zelkKey(" + std::to_string(unsigned(key.key)) + "," +
         std::to_string(unsigned(key.down)) + "," + std::to_string(unsigned(key.game)) + ")";
}

std::string filter_version_text(std::string_view version) {
  std::string out;
  for (const char c : version) {
    if ((c >= '0' && c <= '9') || c == '.') out += c;
  }
  return out;
}

std::string updated_script(std::string_view version) {
  return "window.zelkUpdated&&window.zelkUpdated('" + filter_version_text(version) + "')";
}

EventHandler::EventHandler(EventLoopProxy proxy, platform::WebView& web_view, platform::MainWindow& window,
                           OfflineRetry& retry, const ServiceOrigin& origin, std::chrono::milliseconds delay)
    : proxy_(std::move(proxy)), web_view_(web_view), window_(window), retry_(retry), origin_(origin), delay_(delay) {}

void EventHandler::handle_close_request(ControlFlow& flow) {
  flow = ControlFlow{};
  web_view_.evaluate_script(bye_script);
  window_.set_visible(false);
  start_quit_delay();
}

void EventHandler::start_quit_delay() {
  try {
    std::thread([proxy = proxy_.clone(), delay = delay_] {
      std::this_thread::sleep_for(delay);
      (void)proxy.send(AppEvent::Quit{});
    }).detach();
  } catch (const std::system_error&) {
    fail_internal("cannot start the quit-delay thread");
  }
}

void EventHandler::handle_event(const AppEvent& event, ControlFlow& flow) {
  flow = ControlFlow{};
  if (const auto* navigate = std::get_if<AppEvent::Navigate>(&event.value)) {
    window_.set_visible(true);
    window_.set_minimised(false);
    const platform::WindowState state = window_.state();
    if (state.visible && !state.minimised) window_.bring_to_foreground();
    // The home URL asks for no page of its own: a service page stays, the offline page tries
    // again, and any other page of the app's gives way to the home page.
    if (navigate->url != origin_.home_url) {
      retry_.open(navigate->url);
    } else {
      retry_.return_to_service();
    }
  } else if (const auto* key = std::get_if<AppEvent::Key>(&event.value)) {
    web_view_.evaluate_script(key_script(*key));
  } else if (const auto* updated = std::get_if<AppEvent::Updated>(&event.value)) {
    web_view_.evaluate_script(updated_script(updated->version));
  } else if (event.is<AppEvent::Quit>()) {
    flow = ControlFlow{ControlFlow::Kind::exit, 0};
  } else if (event.is<AppEvent::Typing>()) {
    web_view_.evaluate_script(typing_script);
  }
}

}  // namespace zelk
