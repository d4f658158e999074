/*
 * Turns the chosen engine options into one string of Chromium switches separated by single spaces;
 * with no option set and no feature listed the string is empty.
 */
#include "platform/engine_options.h"

namespace zelk::platform {
namespace {

void append_switch(std::string& out, const std::string& text) {
  if (!out.empty()) out += ' ';
  out += text;
}

}  // namespace

std::string chromium_switches(const EngineOptions& options) {
  std::string out;
  if (options.background_timers_unthrottled) append_switch(out, "--disable-background-timer-throttling");
  if (options.hidden_page_not_slowed) {
    append_switch(out, "--disable-renderer-backgrounding");
    append_switch(out, "--disable-backgrounding-occluded-windows");
  }
  if (options.autoplay_without_gesture) append_switch(out, "--autoplay-policy=no-user-gesture-required");
  // Joined into one switch, since Chromium keeps only the last of a repeated one: A and B give
  // --disable-features=A,B.
  if (!options.disabled_features.empty()) {
    std::string features = "--disable-features=";
    for (std::size_t i = 0; i < options.disabled_features.size(); ++i) {
      if (i > 0) features += ',';
      features += options.disabled_features[i];
    }
    append_switch(out, features);
  }
  return out;
}

}  // namespace zelk::platform
