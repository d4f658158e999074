#include "app/update/signature.h"

#include <sodium.h>

namespace zelk {

bool ensure_sodium() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool verify_update(ByteBuffer& file, std::string_view version, const UpdateSignature& signature,
                   const UpdatePublicKey& key) {
  if (!ensure_sodium()) return false;
  const std::size_t file_size = file.size();
  file.insert(file.end(), version.begin(), version.end());
  // libsodium's detached check is the strict one unless built with ED25519_COMPAT, which Debian's is not.
  const bool valid = crypto_sign_verify_detached(signature.data(), file.data(), file.size(), key.data()) == 0;
  file.resize(file_size);
  return valid;
}

}  // namespace zelk
