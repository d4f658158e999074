// The manifest scanner and the decoders on arbitrary downloaded text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/core/text.h"
#include "app/update/manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The updater scans only what passed the UTF-8 check, as it does here.
  if (size > 4096 || !zelk::is_valid_utf8(text)) return 0;
  const std::optional<std::string_view> version = zelk::json_string_value(text, "version");
  if (version) {
    if (version->data() < text.data() || version->data() + version->size() > text.data() + text.size())
      __builtin_trap();
    if (const std::optional<zelk::Version> parsed = zelk::parse_version(*version)) {
      zelk::is_newer(*parsed, zelk::Version{1, 0, 9});
      zelk::download_url("https://zelkvoice.app", *version);
    }
  }
  if (const std::optional<std::string_view> sig = zelk::json_string_value(text, "sig")) {
    const std::optional<zelk::UpdateSignature> decoded = zelk::decode_signature(*sig);
    if (decoded && sig->size() != 128) __builtin_trap();
  }
  zelk::parse_version(text);
  zelk::decode_signature(text);
  zelk::decode_public_key_hex(text);
  return 0;
}
