#pragma once
// What the app asks of the browser engine beyond its defaults, in the engine's terms neither of
// WebView2 nor of WebKitGTK: each backend maps what its engine has.
#include <string>
#include <vector>

namespace zelk::platform {

struct EngineOptions {
  // Timers of a hidden page run at full rate. WebView2: --disable-background-timer-throttling.
  // WebKitGTK: the HiddenPageDOMTimerThrottling and DOMTimersThrottling features off.
  bool background_timers_unthrottled = false;
  // A hidden or covered page is not slowed down. WebView2: --disable-renderer-backgrounding and
  // --disable-backgrounding-occluded-windows. WebKitGTK: the HiddenPageCSSAnimationSuspension and
  // PageVisibilityBasedProcessSuppression features off.
  bool hidden_page_not_slowed = false;
  // Media may play with sound before the user touched the page. WebView2:
  // --autoplay-policy=no-user-gesture-required. WebKitGTK: no gesture required for playback and
  // the autoplay policy "allow".
  bool autoplay_without_gesture = false;
  // Chromium feature names to switch off. WebView2: --disable-features=name,name. WebKitGTK has no
  // such features and ignores them.
  std::vector<std::string> disabled_features;
};

// The Chromium command-line switches for `options`, space-separated, in the order of the fields
// above; empty when nothing is asked.
std::string chromium_switches(const EngineOptions& options);

}  // namespace zelk::platform
