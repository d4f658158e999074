/*
 * Presents the embedded program and loader as views, without copying, each sized by the distance
 * between its two labels.
 */
#include "setup/embedded_payloads.h"

#include <cstddef>

// Labels around the bytes in embedded_payloads.S.
extern "C" {
// Declared as arrays so that the name itself is the label's address.
extern const char zelk_program_payload_begin[];
extern const char zelk_program_payload_end[];
extern const char zelk_loader_payload_begin[];
extern const char zelk_loader_payload_end[];
}

namespace zelk::setup {
namespace {

std::string_view between(const char* begin, const char* end) { return {begin, static_cast<std::size_t>(end - begin)}; }

}  // namespace

InstallerPayloads embedded_payloads() {
  // Loader first, matching the field order; swapped views would still compile.
  return {between(zelk_loader_payload_begin, zelk_loader_payload_end),
          between(zelk_program_payload_begin, zelk_program_payload_end)};
}

}  // namespace zelk::setup
