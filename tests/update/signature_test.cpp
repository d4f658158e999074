/*
 * Checks that verify_update accepts an Ed25519 signature over the file bytes and version text, and
 * refuses near misses. It starts from published vectors, then uses a fixture with a fresh key pair
 * and a random program, signs a message and changes one thing at a time. Two tests build
 * signatures that a laxer verifier would accept, and first confirm that property by calculation,
 * so that the refusal can be put down to the strict checks. The last test looks at the key that is
 * built into the program.
 */
#include "app/update/signature.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include "app/core/build_config.h"
#include "tests/update/update_test_keys.h"

namespace zelk {
namespace {

using Bytes = std::vector<unsigned char>;

ByteBuffer buffer(const Bytes& bytes) { return ByteBuffer(bytes.begin(), bytes.end()); }

// Reads two digits per byte, so "af82" gives 0xaf and 0x82. Testing i + 1 against the size yields
// no bytes for an empty text, as in the first vector's message, and ignores an odd last digit.
Bytes from_hex(std::string_view text) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// The text must hold no more than N bytes, because the copy isn't limited by the size of the
// array. A shorter text leaves zeros at the end.
template <std::size_t N>
std::array<unsigned char, N> array_from_hex(std::string_view text) {
  const Bytes bytes = from_hex(text);
  std::array<unsigned char, N> out{};
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

struct Rfc8032Vector {
  const char* seed;
  const char* public_key;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
const Rfc8032Vector rfc8032_vectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
     "655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aee"
     "b00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28d"
     "c027beceea1ec40a"},
};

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
      // For the message af 82 the splits are 0 + 2, 1 + 1 and 2 + 0 bytes, and one signature fits
      // them all, since the place where the file ends isn't part of the signed data. The empty
      // message still gets one round, with both parts empty.
      ByteBuffer file(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(split));
      const std::string version(message.begin() + static_cast<std::ptrdiff_t>(split), message.end());
      EXPECT_TRUE(verify_update(file, version, signature, key)) << v.message << " split " << split;
      // The buffer is handed over without const, so this makes sure that it comes back holding
      // just the file bytes, with no version text left behind.
      EXPECT_EQ(Bytes(file.begin(), file.end()),
                Bytes(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(split)));
    }
  }
}

// Adds the group order L to the little-endian scalar: the same value modulo L, but not canonical.
std::array<unsigned char, 32> plus_group_order(const unsigned char* scalar) {
  // L is 2^252 plus a smaller number, written with the least significant byte first, hence the
  // 0x10 at the end.
  const Bytes order = from_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  std::array<unsigned char, 32> sum{};
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    // At most 255 + 255 + 1 = 511, so the carry is 0 or 1. A canonical scalar is below L, which
    // keeps the sum below 2^254, and no carry is left after the last byte.
    const unsigned total = scalar[i] + order[i] + carry;
    sum[i] = static_cast<unsigned char>(total);
    carry = total >> 8;
  }
  return sum;
}

// GoogleTest builds a new object for each test, so a test never sees the keys or the file of
// another.
class VerifyUpdateCases : public ::testing::Test {
 protected:
  // The key pair is made in the initializer list because that also initializes libsodium, which
  // has to happen before randombytes_buf fills the file.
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
    // Works on a copy, so file_ stays unchanged for the next check in the same test.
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
  // A signature is 32 bytes of R followed by 32 bytes of S, so byte 40 damages S and leaves R
  // alone.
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
  std::copy(s_plus_l.begin(), s_plus_l.end(), lax.begin() + 32);
  // A verifier that reduces S first would accept it: S + L reduces to S, top bit clear.
  std::array<unsigned char, 64> wide{};
  // The reduction takes 64 bytes of input, so S + L goes into the low half and the upper half
  // stays zero.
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
  // A point is encoded as its y coordinate, low byte first, with the sign of x in the top bit. The
  // neutral point (0, 1) is thus a 1 followed by 31 zeros.
  neutral[0] = 1;
  UpdateSignature neutral_signature{};
  neutral_signature[0] = 1;
  ByteBuffer file = buffer(file_);
  EXPECT_FALSE(verify_update(file, "1.2.0", neutral_signature, neutral));

  // The real key with R the neutral point and S = k·a: [S]B - [k]A is again the neutral point.
  const Bytes message = with_version("1.2.0");
  const UpdateSignature forged = small_order_r_signature(pair_, message);
  // Without this check, a mistake in building the forgery would also make the next line pass.
  EXPECT_TRUE(lax_equation_holds(pair_.public_key, forged, message));
  EXPECT_FALSE(verify(file_, "1.2.0", forged));
}

TEST(UpdatePublicKey, TheBuiltInKeyIsAUsableEd25519Key) {
  const std::optional<UpdatePublicKey> key = decode_public_key_hex(build_config::update_public_key_hex);
  ASSERT_TRUE(key);
  // No key pair is made in this test, so libsodium has to be initialized here before the point is
  // checked.
  ASSERT_TRUE(ensure_sodium());
  // Having 64 hex digits isn't enough: the point must also lie on the curve, in the main subgroup,
  // and not be of small order.
  EXPECT_EQ(crypto_core_ed25519_is_valid_point(key->data()), 1) << "a key that can verify nothing";
}

}  // namespace
}  // namespace zelk
