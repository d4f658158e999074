/*
 * Checks verify_update() with published vectors, with freshly made keys and with signatures built
 * to pass only a less strict verifier. The fixture's cases sign the file bytes followed by the
 * version text, then change one part and expect a refusal. The non-canonical S and the forged
 * signature under the real key are first shown to satisfy the looser arithmetic, so their refusal
 * can be put down to the stricter rule.
 */
#include "app/update/signature.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include "app/core/build_config.h"
#include "tests/update/rfc8032_vectors.h"
#include "tests/update/update_test_keys.h"

namespace zelk {
namespace {

using Bytes = std::vector<unsigned char>;

ByteBuffer buffer(const Bytes& bytes) { return ByteBuffer(bytes.begin(), bytes.end()); }

TEST(VerifyUpdate, AcceptsTheRfc8032VectorsWhereverFileAndVersionMeet) {
  for (const Rfc8032Vector& v : rfc8032_vectors) {
    const Bytes message = from_hex(v.message);
    const auto key = array_from_hex<32>(v.public_key);
    const auto signature = array_from_hex<64>(v.signature);
    // The vectors are what they claim: the seed gives this key and this very signature.
    const TestKeyPair pair = test_key_pair_from_seed(array_from_hex<32>(v.seed));
    EXPECT_EQ(pair.public_key, key);
    EXPECT_EQ(sign_test_message(pair, message), signature);
    // The signed message is the file bytes directly followed by the version text.
    for (std::size_t split = 0; split <= message.size(); ++split) {
      ByteBuffer file(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(split));
      const std::string version(message.begin() + static_cast<std::ptrdiff_t>(split), message.end());
      EXPECT_TRUE(verify_update(file, version, signature, key)) << v.message << " split " << split;
      // The buffer must hold the same bytes after the call as before, since a caller may go on to
      // use them.
      EXPECT_EQ(Bytes(file.begin(), file.end()),
                Bytes(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(split)));
    }
  }
}

class VerifyUpdateCases : public ::testing::Test {
 protected:
  VerifyUpdateCases() : pair_(make_test_key_pair()) {
    file_.assign(150000, 0);
    randombytes_buf(file_.data(), file_.size());
    file_[0] = 'M';
    file_[1] = 'Z';
  }
  Bytes with_version(const std::string& version) const {
    Bytes message = file_;
    message.insert(message.end(), version.begin(), version.end());
    return message;
  }
  bool verify(const Bytes& file, const std::string& version, const UpdateSignature& signature) const {
    // A copy for each call keeps file_ unchanged whatever is done to the buffer.
    ByteBuffer copy = buffer(file);
    return verify_update(copy, version, signature, pair_.public_key);
  }

  TestKeyPair pair_;
  Bytes file_;
};

TEST_F(VerifyUpdateCases, AcceptsOnlyTheExactSignedMessage) {
  const UpdateSignature good = sign_test_message(pair_, with_version("1.2.0"));
  EXPECT_TRUE(verify(file_, "1.2.0", good));

  EXPECT_FALSE(verify(file_, "1.2.0", sign_test_message(pair_, file_))) << "signed without the version";
  EXPECT_FALSE(verify(file_, "1.2.0", sign_test_message(pair_, with_version("1.2.1")))) << "another version";
  EXPECT_FALSE(verify(file_, "01.2.0", good)) << "the version text counts, not its value";
  Bytes flipped = file_;
  flipped[flipped.size() / 2] ^= 0x10;
  EXPECT_FALSE(verify(flipped, "1.2.0", good)) << "a flipped bit";
  Bytes shorter(file_.begin(), file_.end() - 1);
  EXPECT_FALSE(verify(shorter, "1.2.0", good));
  UpdateSignature broken = good;
  // Byte 40 lies in the second half, so this damages S and leaves R as it was.
  broken[40] ^= 1;
  EXPECT_FALSE(verify(file_, "1.2.0", broken));

  const TestKeyPair other = make_test_key_pair();
  ByteBuffer file = buffer(file_);
  EXPECT_FALSE(verify_update(file, "1.2.0", good, other.public_key)) << "another key";
}

TEST_F(VerifyUpdateCases, RefusesANonCanonicalS) {
  const UpdateSignature good = sign_test_message(pair_, with_version("1.2.0"));
  UpdateSignature lax = good;
  const auto s_plus_l = plus_group_order(good.data() + 32);
  // A signature is R in bytes 0 to 31 and S in bytes 32 to 63; only S is replaced here.
  std::copy(s_plus_l.begin(), s_plus_l.end(), lax.begin() + 32);
  // A verifier that reduces S first would accept it: S + L reduces to S, top bit clear.
  std::array<unsigned char, 64> wide{};
  // The reduction reads 64 bytes, so the sum sits in the low half and the upper half stays zero.
  std::copy(s_plus_l.begin(), s_plus_l.end(), wide.begin());
  std::array<unsigned char, 32> reduced{};
  crypto_core_ed25519_scalar_reduce(reduced.data(), wide.data());
  ASSERT_TRUE(std::equal(reduced.begin(), reduced.end(), good.begin() + 32));
  ASSERT_EQ(s_plus_l[31] & 0x80, 0);

  EXPECT_FALSE(verify(file_, "1.2.0", lax));
}

TEST_F(VerifyUpdateCases, RefusesSmallOrderPointsThatSatisfyTheLaxEquation) {
  // A and R the neutral point, S = 0: [0]B - [k]A = neutral point = R for any message.
  UpdatePublicKey neutral{};
  // The neutral point has y = 1 and is encoded as y in little-endian order, so a first byte of 1
  // with zeros after it stands for it. The same bytes serve as R below, with S left at 0.
  neutral[0] = 1;
  UpdateSignature neutral_signature{};
  neutral_signature[0] = 1;
  ByteBuffer file = buffer(file_);
  EXPECT_FALSE(verify_update(file, "1.2.0", neutral_signature, neutral));

  // The real key with R the neutral point and S = k·a: [S]B - [k]A is again the neutral point.
  const Bytes message = with_version("1.2.0");
  const UpdateSignature forged = small_order_r_signature(pair_, message);
  // Without this the refusal below could come from a badly built signature and prove nothing.
  EXPECT_TRUE(lax_equation_holds(pair_.public_key, forged, message));
  EXPECT_FALSE(verify(file_, "1.2.0", forged));
}

TEST(UpdatePublicKey, TheBuiltInKeyIsAUsableEd25519Key) {
  const std::optional<UpdatePublicKey> key = decode_public_key_hex(build_config::update_public_key_hex);
  ASSERT_TRUE(key);
  // libsodium has to be initialised before the direct call below.
  ASSERT_TRUE(ensure_sodium());
  EXPECT_EQ(crypto_core_ed25519_is_valid_point(key->data()), 1) << "a key that can verify nothing";
}

}  // namespace
}  // namespace zelk
