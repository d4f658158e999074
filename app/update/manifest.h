#pragma once
// The update manifest and the texts around it: the scanner, the version, the signature text and the URLs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk {

using Version = std::array<std::uint32_t, 3>;
using UpdateSignature = std::array<unsigned char, 64>;
using UpdatePublicKey = std::array<unsigned char, 32>;

inline constexpr std::size_t signature_text_length = 128;

// The value of the first `"key"` in the text when a colon and a quoted string follow it (Unicode white
// space allowed around the colon). Deliberately no JSON parser: no escapes are read, and only the first
// occurrence of the quoted key is tried, even when it stands inside another value. Expects valid UTF-8.
std::optional<std::string_view> json_string_value(std::string_view text, std::string_view key);

// Three dot-separated unsigned 32-bit decimals, each optionally preceded by one "+" (leading zeros allowed).
std::optional<Version> parse_version(std::string_view text);

// Major first, as unsigned numbers.
bool is_newer(const Version& remote, const Version& current);

// 128 characters, pair i giving byte i: two hexadecimal digits, or "+" and one digit.
std::optional<UpdateSignature> decode_signature(std::string_view text);

// Exactly 64 hexadecimal digits.
std::optional<UpdatePublicKey> decode_public_key_hex(std::string_view text);

// origin + "/app.json?t=" + seconds; a fresh query each time so no cache answers for the service.
std::string manifest_url(std::string_view origin, std::uint64_t seconds_since_1970);
// origin + "/ZelkVoice-app.exe?v=" + the version text exactly as the manifest wrote it.
std::string download_url(std::string_view origin, std::string_view version_text);

}  // namespace zelk
