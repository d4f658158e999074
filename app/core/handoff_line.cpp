#include "app/core/handoff_line.h"

#include "app/core/text.h"

namespace zelk {

std::string handoff_line(std::string_view start_url) { return std::string(start_url) + "\n"; }

bool write_handoff_line(platform::ByteStream& stream, std::string_view start_url) {
  return stream.write_all(handoff_line(start_url));
}

std::optional<std::string_view> handed_over_start_url(std::string_view first_line) {
  std::string_view rest = first_line;
  const std::string_view method = next_word(rest);
  if (method == "POST" || method == "OPTIONS") return std::nullopt;
  const std::string_view line = trim_unicode(first_line);
  if (line.ends_with(" HTTP/1.0") || line.ends_with(" HTTP/1.1")) return std::nullopt;
  return line;
}

}  // namespace zelk
