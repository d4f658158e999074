/*
 * Turns the manifest's text into values an update cycle can compare and check, and builds the two
 * URLs it requests. The parsing functions return nothing as soon as a part is malformed or has the
 * wrong length, so a caller gets a whole value or none. Signature and public key share one hex
 * decoder and differ only in whether "+" may stand for a high zero. The string that
 * json_string_value finds is a view into the caller's text, which must outlive it.
 */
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

// Whether a pair may begin with '+' for a high digit of 0, as the signature text may write it.
enum class PlusForZero : bool { no, yes };

// One pair of digits. Any byte of a multi-byte character is no digit, so a pair that cuts through
// such a character fails here too.
std::optional<unsigned char> hex_pair(char first, char second, PlusForZero plus) {
  // The second character must be a digit in either form, so it is checked first: "+a" and "0a"
  // both give 10, while "a+" and "++" fail.
  const std::optional<unsigned> low = hex_digit(second);
  if (!low) return std::nullopt;
  if (plus == PlusForZero::yes && first == '+') return static_cast<unsigned char>(*low);
  const std::optional<unsigned> high = hex_digit(first);
  if (!high) return std::nullopt;
  return static_cast<unsigned char>(*high * 16 + *low);
}

// Exactly two characters for each byte.
template <std::size_t size>
std::optional<std::array<unsigned char, size>> decode_hex(std::string_view text, PlusForZero plus) {
  // Checked before the loop, this keeps the index 2 * i + 1 inside the text.
  if (text.size() != 2 * size) return std::nullopt;
  std::array<unsigned char, size> bytes{};
  for (std::size_t i = 0; i < size; ++i) {
    const std::optional<unsigned char> byte = hex_pair(text[2 * i], text[2 * i + 1], plus);
    if (!byte) return std::nullopt;
    bytes[i] = *byte;
  }
  return bytes;
}

std::optional<std::uint32_t> parse_version_part(std::string_view part) {
  // The limit is the largest 32-bit value, so the cast below loses nothing.
  const std::optional<std::uint64_t> value = parse_decimal(part, 0xFFFFFFFFu);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

}  // namespace

std::optional<std::string_view> json_string_value(std::string_view text, std::string_view key) {
  std::string pattern(1, '"');
  pattern.append(key).push_back('"');
  // The quotes belong to the pattern, so a search for sig does not stop at "signature". With "sig"
  // : "ab" the steps below skip the colon and the opening quote and return ab.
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

// Arrays compare element by element from the front, so 1.10.0 is newer than 1.9.9, and an equal
// version is not newer.
bool is_newer(const Version& remote, const Version& current) { return remote > current; }

std::optional<UpdateSignature> decode_signature(std::string_view text) {
  static_assert(signature_text_length == 2 * UpdateSignature().size());
  return decode_hex<UpdateSignature().size()>(text, PlusForZero::yes);
}

std::optional<UpdatePublicKey> decode_public_key_hex(std::string_view text) {
  return decode_hex<UpdatePublicKey().size()>(text, PlusForZero::no);
}

std::string manifest_url(std::string_view origin, std::uint64_t seconds_since_1970) {
  return std::string(origin) + "/app.json?t=" + std::to_string(seconds_since_1970);
}

std::string download_url(std::string_view origin, std::string_view version_text) {
  return std::string(origin) + "/ZelkVoice-app.exe?v=" + std::string(version_text);
}

}  // namespace zelk
