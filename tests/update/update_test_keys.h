/*
 * Builds Ed25519 key pairs and signatures at run time, so a test can check a verifier against data
 * made on the spot. A test makes a pair, joins file bytes and version with signed_message, signs
 * the result and passes the signature on raw or as hex. The later helpers compute the scheme's own
 * arithmetic, to craft a signature that satisfies the bare equation and to confirm that it does.
 * They share no state, and those that make keys start libsodium first.
 */
#pragma once
// Key pairs and signatures that the update tests make for themselves with libsodium.
#include <sodium.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/update/manifest.h"
#include "app/update/signature.h"
#include "app/update/sodium_start.h"

namespace zelk {

struct TestKeyPair {
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  UpdatePublicKey public_key{};
};

// The same seed gives the same pair on each run, so a test can rely on fixed keys. A failed
// libsodium start throws instead of handing back zeroed keys.
inline TestKeyPair test_key_pair_from_seed(const std::array<unsigned char, 32>& seed) {
  if (!ensure_sodium()) throw std::runtime_error("libsodium");
  TestKeyPair pair;
  crypto_sign_seed_keypair(pair.public_key.data(), pair.secret_key.data(), seed.data());
  return pair;
}

inline TestKeyPair make_test_key_pair() {
  if (!ensure_sodium()) throw std::runtime_error("libsodium");
  TestKeyPair pair;
  crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
  return pair;
}

inline UpdateSignature sign_test_message(const TestKeyPair& pair, const std::vector<unsigned char>& message) {
  UpdateSignature signature{};
  // The length pointer may be null because a detached Ed25519 signature has a fixed size of 64
  // bytes.
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), pair.secret_key.data());
  return signature;
}

// The version's bytes follow the file's directly, with no separator or length: file "MZ" and
// version "1.2" give the five bytes "MZ1.2".
inline std::vector<unsigned char> signed_message(const std::vector<unsigned char>& file, const std::string& version) {
  std::vector<unsigned char> message = file;
  message.insert(message.end(), version.begin(), version.end());
  return message;
}

inline std::string signature_hex(const UpdateSignature& signature) {
  // sodium_bin2hex also writes a terminating zero, so 64 bytes need 129 characters; pop_back then
  // leaves the 128 digits.
  std::string text(2 * signature.size() + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), signature.data(), signature.size());
  text.pop_back();
  return text;
}

// k = SHA-512(R || A || M) mod L.
inline std::array<unsigned char, 32> challenge(const unsigned char* r, const UpdatePublicKey& a,
                                               const std::vector<unsigned char>& message) {
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, r, 32);
  crypto_hash_sha512_update(&state, a.data(), a.size());
  crypto_hash_sha512_update(&state, message.data(), message.size());
  std::array<unsigned char, 64> hash{};
  crypto_hash_sha512_final(&state, hash.data());
  std::array<unsigned char, 32> k{};
  crypto_core_ed25519_scalar_reduce(k.data(), hash.data());
  return k;
}

// R the neutral point and S = k·a: valid under the lax equation [S]B = R + [k]A, refused by a strict check.
inline UpdateSignature small_order_r_signature(const TestKeyPair& pair, const std::vector<unsigned char>& message) {
  // R has to be in place before the challenge is computed, since the hash covers it.
  UpdateSignature signature{};
  signature[0] = 1;  // the neutral point (0, 1)
  std::array<unsigned char, 32> clamped{};
  crypto_sign_ed25519_sk_to_curve25519(clamped.data(), pair.secret_key.data());  // a, clamped
  // The reduction reads 64 little-endian bytes, so the zero upper half leaves the scalar's value
  // unchanged.
  std::array<unsigned char, 64> wide{};
  std::copy(clamped.begin(), clamped.end(), wide.begin());
  std::array<unsigned char, 32> a{};
  crypto_core_ed25519_scalar_reduce(a.data(), wide.data());
  const std::array<unsigned char, 32> k = challenge(signature.data(), pair.public_key, message);
  crypto_core_ed25519_scalar_mul(signature.data() + 32, k.data(), a.data());
  return signature;
}

// [S]B == [k]A + R, the equation a verifier without the strict checks tests.
inline bool lax_equation_holds(const UpdatePublicKey& key, const UpdateSignature& signature,
                               const std::vector<unsigned char>& message) {
  const std::array<unsigned char, 32> k = challenge(signature.data(), key, message);
  std::array<unsigned char, 32> sb{}, ka{}, sum{};
  // The noclamp variants use S and k as they are; clamping would change the scalars and break the
  // equation. A point or result that libsodium refuses counts as the equation not holding.
  if (crypto_scalarmult_ed25519_base_noclamp(sb.data(), signature.data() + 32) != 0) return false;
  if (crypto_scalarmult_ed25519_noclamp(ka.data(), k.data(), key.data()) != 0) return false;
  if (crypto_core_ed25519_add(sum.data(), ka.data(), signature.data()) != 0) return false;
  return sb == sum;
}

}  // namespace zelk
