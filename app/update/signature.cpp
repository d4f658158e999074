#include "app/update/signature.h"

#include <sodium.h>

namespace zelk {

bool verify_update(ByteBuffer& file, std::string_view version, const UpdateSignature& signature,
                   const UpdatePublicKey& key) {
  const std::size_t file_size = file.size();
  file.insert(file.end(), version.begin(), version.end());
  // libsodium's detached check is the strict one unless built with ED25519_COMPAT, which Debian's is not.
  // It needs no sodium_init(): that only picks the CPU-specific code of other primitives (BLAKE2b,
  // Argon2, Poly1305, ChaCha20, Salsa20, X25519) and seeds the random generator, none of which this
  // check touches; its SHA-512, field and point code is chosen when libsodium is built. Leaving the
  // call out keeps all of those out of the program.
  const bool valid = crypto_sign_verify_detached(signature.data(), file.data(), file.size(), key.data()) == 0;
  file.resize(file_size);
  return valid;
}

}  // namespace zelk
