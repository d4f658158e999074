// The update check in a process that never ran sodium_init(), as the program runs it: strict
// Ed25519 holds without the set-up. This file is a test program of its own, so that no other
// test's key making sets libsodium up first.
#include <sodium.h>

#include <gtest/gtest.h>

#include "app/update/signature.h"
#include "tests/update/rfc8032_vectors.h"

namespace zelk {
namespace {

struct Case {
  const char* name;
  std::size_t vector;         // whose message is checked
  std::size_t key_of;         // whose public key checks it
  bool non_canonical_s;       // S + L in place of S
  bool neutral_points;        // A and R the neutral point, S = 0
  bool flip_message;          // one bit of the message changed
  bool accepted;
};

const Case cases[] = {
    {"RFC 8032 test 1", 0, 0, false, false, false, true},
    {"RFC 8032 test 2", 1, 1, false, false, false, true},
    {"RFC 8032 test 3", 2, 2, false, false, false, true},
    {"another key", 2, 0, false, false, false, false},
    {"a flipped bit of the message", 1, 1, false, false, true, false},
    {"S + L, which a reducing check takes", 0, 0, true, false, false, false},
    {"neutral A and R, which the lax equation takes", 0, 0, false, true, false, false},
};

TEST(VerifyUpdateWithoutSodiumInit, KeepsEveryStrictRule) {
  for (const Case& c : cases) {
    const Rfc8032Vector& v = rfc8032_vectors[c.vector];
    std::vector<unsigned char> message = from_hex(v.message);
    if (c.flip_message) message.at(0) ^= 0x01;
    UpdatePublicKey key = array_from_hex<32>(rfc8032_vectors[c.key_of].public_key);
    UpdateSignature signature = array_from_hex<64>(v.signature);
    if (c.non_canonical_s) {
      const auto s = plus_group_order(signature.data() + 32);
      std::copy(s.begin(), s.end(), signature.begin() + 32);
    }
    if (c.neutral_points) {
      key = {};
      key[0] = 1;
      signature = {};
      signature[0] = 1;
    }
    ByteBuffer file(message.begin(), message.end());
    EXPECT_EQ(verify_update(file, "", signature, key), c.accepted) << c.name;
  }
  // 0 on the first set-up, 1 when it had run: nothing above ran it.
  EXPECT_EQ(sodium_init(), 0) << "the update check set libsodium up";
}

}  // namespace
}  // namespace zelk
