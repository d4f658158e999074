#include "platform/linux/same_document.h"

namespace zelk::platform {

std::optional<InPlaceNavigation> in_place_navigation(std::string_view current, std::string_view target) {
  if (current.empty()) return std::nullopt;
  if (current == target) return InPlaceNavigation{};
  const std::size_t mark = target.find('#');
  if (mark == std::string_view::npos) return std::nullopt;
  if (current.substr(0, current.find('#')) != target.substr(0, mark)) return std::nullopt;
  return InPlaceNavigation{std::string(target.substr(mark + 1))};
}

std::string set_fragment_script(std::string_view fragment) {
  // The hash setter drops one leading "#", so a fragment that begins with one keeps it. Every
  // ASCII character but letters and digits is escaped: the text cannot end the string literal.
  static constexpr char hex[] = "0123456789abcdef";
  std::string script = "location.hash='#";
  for (const char c : fragment) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || byte >= 0x80;
    if (plain) {
      script += c;
    } else {
      script += "\\x";
      script += hex[byte >> 4];
      script += hex[byte & 0xf];
    }
  }
  return script + "';";
}

}  // namespace zelk::platform
