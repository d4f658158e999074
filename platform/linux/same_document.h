#pragma once
// WebKitGTK reloads the page for load_uri of the address it already shows, which would drop a
// running voice call; WebView2 treats a navigation that changes only the fragment as one inside
// the same document. The Linux view does the same: it changes the fragment in place.
#include <optional>
#include <string>
#include <string_view>

namespace zelk::platform {

struct InPlaceNavigation {
  // The fragment to set, without "#"; nothing when the document already shows the target.
  std::optional<std::string> fragment;
  friend bool operator==(const InPlaceNavigation&, const InPlaceNavigation&) = default;
};

// Nothing when `target` needs a load: its address before the fragment differs from `current`'s,
// or it has no fragment while `current` has one (WebView2 loads that too).
std::optional<InPlaceNavigation> in_place_navigation(std::string_view current, std::string_view target);

// The script that sets the current document's fragment to `fragment` as given, byte for byte.
std::string set_fragment_script(std::string_view fragment);

}  // namespace zelk::platform
