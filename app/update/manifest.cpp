#include "app/update/manifest.h"

#include "app/core/text.h"

namespace zelk {
namespace {

std::optional<unsigned> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

// One pair of the signature text. Any byte of a multi-byte character is no digit, so a pair that
// cuts through such a character fails here too.
std::optional<unsigned char> hex_pair(char first, char second) {
  const std::optional<unsigned> low = hex_digit(second);
  if (!low) return std::nullopt;
  if (first == '+') return static_cast<unsigned char>(*low);
  const std::optional<unsigned> high = hex_digit(first);
  if (!high) return std::nullopt;
  return static_cast<unsigned char>(*high * 16 + *low);
}

std::optional<std::uint32_t> parse_version_part(std::string_view part) {
  const std::optional<std::uint64_t> value = parse_decimal(part, 0xFFFFFFFFu);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::optional<std::string_view> json_string_value(std::string_view text, std::string_view key) {
  std::string pattern(1, '"');
  pattern.append(key).push_back('"');
  const std::size_t found = text.find(pattern);
  if (found == std::string_view::npos) return std::nullopt;
  std::string_view rest = trim_unicode_front(text.substr(found + pattern.size()));
  if (rest.empty() || rest.front() != ':') return std::nullopt;
  rest = trim_unicode_front(rest.substr(1));
  if (rest.empty() || rest.front() != '"') return std::nullopt;
  rest.remove_prefix(1);
  const std::size_t end = rest.find('"');
  if (end == std::string_view::npos) return std::nullopt;
  return rest.substr(0, end);
}

std::optional<Version> parse_version(std::string_view text) {
  Version version{};
  for (std::size_t i = 0; i < version.size(); ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i + 1 == version.size();
    // The last part must run to the end; the others must end at a dot.
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const std::optional<std::uint32_t> part = parse_version_part(text.substr(0, dot));
    if (!part) return std::nullopt;
    version[i] = *part;
    if (!last) text.remove_prefix(dot + 1);
  }
  return version;
}

bool is_newer(const Version& remote, const Version& current) { return remote > current; }

std::optional<UpdateSignature> decode_signature(std::string_view text) {
  if (text.size() != signature_text_length) return std::nullopt;
  UpdateSignature signature{};
  for (std::size_t i = 0; i < signature.size(); ++i) {
    const std::optional<unsigned char> byte = hex_pair(text[2 * i], text[2 * i + 1]);
    if (!byte) return std::nullopt;
    signature[i] = *byte;
  }
  return signature;
}

std::optional<UpdatePublicKey> decode_public_key_hex(std::string_view text) {
  UpdatePublicKey key{};
  if (text.size() != 2 * key.size()) return std::nullopt;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const std::optional<unsigned> high = hex_digit(text[2 * i]);
    const std::optional<unsigned> low = hex_digit(text[2 * i + 1]);
    if (!high || !low) return std::nullopt;
    key[i] = static_cast<unsigned char>(*high * 16 + *low);
  }
  return key;
}

std::string manifest_url(std::string_view origin, std::uint64_t seconds_since_1970) {
  return std::string(origin) + "/app.json?t=" + std::to_string(seconds_since_1970);
}

std::string download_url(std::string_view origin, std::string_view version_text) {
  return std::string(origin) + "/ZelkVoice-app.exe?v=" + std::string(version_text);
}

}  // namespace zelk
