#pragma once
// The installer carries its two files .xz-compressed (setup/CMakeLists.txt); they are unpacked in
// memory before anything compares or writes them.
#include <optional>
#include <string>
#include <string_view>

#include "setup/installer.h"

namespace zelk::setup {

// The bytes of one whole .xz stream, or nothing when `packed` is not exactly one intact stream
// (truncated, damaged, followed by other bytes) or would need more memory than our payloads do.
std::optional<std::string> unpack_payload(std::string_view packed);

struct UnpackedPayloads {
  std::string loader;
  std::string program;

  InstallerPayloads views() const { return {loader, program}; }
};

// Both payloads unpacked, or nothing when either does not unpack.
std::optional<UnpackedPayloads> unpack_payloads(const InstallerPayloads& packed);

}  // namespace zelk::setup
