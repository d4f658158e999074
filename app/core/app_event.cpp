/*
 * Renders an event as text by visiting its variant; an alternative without an overload in the
 * printer does not compile.
 */
#include "app/core/app_event.h"

namespace zelk {

std::string describe(const AppEvent& event) {
  struct Printer {
    std::string operator()(const AppEvent::Navigate& e) const { return "Navigate(" + e.url + ")"; }
    std::string operator()(const AppEvent::Key& e) const {
      // The byte fields go through to_string as numbers, not characters: "Key(65,1,0)".
      return "Key(" + std::to_string(e.key) + "," + std::to_string(e.down) + "," + std::to_string(e.game) + ")";
    }
    std::string operator()(const AppEvent::Updated& e) const { return "Updated(" + e.version + ")"; }
    std::string operator()(const AppEvent::Quit&) const { return "Quit"; }
    std::string operator()(const AppEvent::Typing&) const { return "Typing"; }
  };
  return std::visit(Printer{}, event.value);
}

}  // namespace zelk
