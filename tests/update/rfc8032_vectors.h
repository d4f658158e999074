/*
 * Gives the signature tests known Ed25519 data in hex and the helpers to turn it into bytes.
 * from_hex() does the decoding, array_from_hex() builds on it for keys and signatures of fixed
 * size, and plus_group_order() uses it to load L and make a scalar that is equal modulo L but out
 * of range.
 */
#pragma once
// RFC 8032's Ed25519 test vectors, and the hex reading and scalar sum the signature tests share.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

inline std::vector<unsigned char> from_hex(std::string_view text) {
  std::vector<unsigned char> bytes;
  // Takes whole pairs only: "abc" gives the single byte ab and the last digit is dropped.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

template <std::size_t N>
std::array<unsigned char, N> array_from_hex(std::string_view text) {
  const std::vector<unsigned char> bytes = from_hex(text);
  std::array<unsigned char, N> out{};
  // The copy has no bound of its own, so the text may hold at most N bytes; with fewer, the rest
  // stays zero.
  std::copy(bytes.begin(), bytes.end(), out.begin());
  return out;
}

// Adds the group order L to the little-endian scalar: the same value modulo L, but not canonical.
inline std::array<unsigned char, 32> plus_group_order(const unsigned char* scalar) {
  const std::vector<unsigned char> order = from_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  std::array<unsigned char, 32> sum{};
  unsigned carry = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    // At most 255 + 255 + 1 = 511, so the carry is 0 or 1: ff + ed gives 1ec, which stores ec and
    // carries 1. For a scalar below L nothing is carried out of the last byte.
    const unsigned total = scalar[i] + order[i] + carry;
    sum[i] = static_cast<unsigned char>(total);
    carry = total >> 8;
  }
  return sum;
}

struct Rfc8032Vector {
  const char* seed;
  const char* public_key;
  const char* message;
  const char* signature;
};

// RFC 8032, section 7.1, tests 1 to 3.
inline constexpr Rfc8032Vector rfc8032_vectors[] = {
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

}  // namespace zelk
