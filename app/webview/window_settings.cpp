#include "app/webview/window_settings.h"

#include "product/build_facts.h"

namespace zelk {

platform::EngineOptions web_engine_options() {
  platform::EngineOptions options;
  options.background_timers_unthrottled = true;
  options.hidden_page_not_slowed = true;
  options.autoplay_without_gesture = true;
  options.disabled_features = {"msWebOOUI", "msPdfOOUI", "msSmartScreenProtection", "AudioServiceOutOfProcess"};
  return options;
}

std::string initialisation_script() { return std::string("window.ZELK_APP='") + build_facts::version + "';"; }

MissingEngineNotice missing_webview2_notice() {
  return {missing_engine_caption, missing_webview2_text, webview2_download_url};
}

MissingEngineNotice missing_webkitgtk_notice() {
  return {missing_engine_caption, missing_webkitgtk_text, std::nullopt};
}

}  // namespace zelk
