#include "app/keys/key_list.h"

#include <optional>

#include "app/core/text.h"

namespace zelk {
namespace {

std::optional<std::uint16_t> parse_u16(std::string_view piece) {
  const std::optional<std::uint64_t> value = parse_decimal(piece, 65535);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

}  // namespace

std::vector<std::uint8_t> parse_key_list(std::string_view text) {
  std::vector<std::uint8_t> keys;
  std::size_t start = 0;
  while (keys.size() < max_watched_keys) {
    const std::size_t comma = text.find(',', start);
    const std::string_view piece =
        trim_unicode(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (const auto value = parse_u16(piece); value && *value >= 1 && *value <= 254) {
      keys.push_back(static_cast<std::uint8_t>(*value));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return keys;
}

}  // namespace zelk
