#pragma once
// The update's Ed25519 check: strict, so only the maker's own signature passes.
#include <string_view>
#include "app/update/byte_buffer.h"
#include "app/update/manifest.h"

namespace zelk {

// True when `signature` signs the file bytes followed directly by the version text, under `key`.
// Non-canonical S, small-order R or A and non-canonical A are refused. The version text is appended to
// `file` for the check and removed again, so a caller that reserved room for it holds the program once.
bool verify_update(ByteBuffer& file, std::string_view version, const UpdateSignature& signature,
                   const UpdatePublicKey& key);

}  // namespace zelk
