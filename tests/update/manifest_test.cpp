/*
 * Covers the text side of an update check: finding a quoted value in the manifest, turning a
 * version into three numbers and ordering them, decoding hex signatures and keys, and building the
 * two request addresses. The tests are largely tables of inputs with an expected result, run in a
 * loop that prints the input on a mismatch. For signatures, counting_bytes makes a known value and
 * hex spells it out, so decoding is compared with the bytes it started from, and the refused
 * inputs are small changes to that good text.
 */
#include "app/update/manifest.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

TEST(JsonStringValue, ScansLikeTheServiceWritesIt) {
  struct Case {
    std::string text;
    std::string key;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {R"({"version":"1.2.0","sig":"ab"})", "version", "1.2.0"},
      {R"({"sig":"ab","version":"1.2.0"})", "version", "1.2.0"},
      {R"({"version" :  "1.2.0"})", "version", "1.2.0"},
      {"{\"version\"\n\t:\r\n \"1.2.0\"}", "version", "1.2.0"},
      // Unicode white space (no-break space, ideographic space) counts too.
      {"{\"version\"\xC2\xA0:\xE3\x80\x80\"1.2.0\"}", "version", "1.2.0"},
      // The first quoted occurrence wins, even inside another value.
      {R"({"note":"the "version": "9.9.9"","version":"1.2.0"})", "version", "9.9.9"},
      // Only the first occurrence is tried: a value "version" hides the real key.
      {R"({"name":"version","version":"1.2.0"})", "version", std::nullopt},
      // An escaped quote before the key is no quote of the pattern.
      {R"({"note":"\"version\":\"9.9.9\"","version":"1.2.0"})", "version", "1.2.0"},
      // An escaped quote ends the value; the backslash stays in it.
      {R"({"version":"1.2\"0"})", "version", "1.2\\"},
      {R"({"version":""})", "version", ""},
      {R"({"version":"1.2.0)", "version", std::nullopt},  // no closing quote
      {R"({"version":1})", "version", std::nullopt},
      {R"({"version""1.2.0"})", "version", std::nullopt},
      {R"({"version": :"1.2.0"})", "version", std::nullopt},
      {R"({"Version":"1.2.0"})", "version", std::nullopt},
      {R"({"versions":"1.2.0"})", "version", std::nullopt},
      {R"({"version")", "version", std::nullopt},
      {"", "version", std::nullopt},
      {R"({"sig":"00ff"})", "sig", "00ff"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string_view> value = json_string_value(c.text, c.key);
    // Copies the view into an owning string for the comparison and keeps "absent" apart from
    // "empty": an empty quoted value must give "", while a missing closing quote must give
    // nullopt.
    const std::optional<std::string> got = value ? std::optional<std::string>(std::string(*value)) : std::nullopt;
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST(ParseVersion, ReadsThreeUnsignedParts) {
  // 4294967295 is the largest 32-bit unsigned value and must still be read, while one more must
  // fail and not wrap to 0. Leading zeros and one plus sign per part are accepted, so different
  // texts such as "01.0.10" and "1.0.10" give the same Version.
  const std::pair<std::string, std::optional<Version>> cases[] = {
      {"1.0.9", Version{1, 0, 9}},
      {"1.0.10", Version{1, 0, 10}},
      {"01.0.10", Version{1, 0, 10}},
      {"+1.+0.+10", Version{1, 0, 10}},
      {"4294967295.0.0", Version{4294967295u, 0, 0}},
      {"0.0.0", Version{0, 0, 0}},
      {"4294967296.0.0", std::nullopt},
      {"99999999999999999999.0.0", std::nullopt},
      {"1.1", std::nullopt},
      {"1.0.9.1", std::nullopt},
      {"1..9", std::nullopt},
      {"1.0.", std::nullopt},
      {".1.0", std::nullopt},
      {"1.+.9", std::nullopt},
      {"1.++0.9", std::nullopt},
      {"-1.0.9", std::nullopt},
      {"1.0.9 ", std::nullopt},
      {" 1.0.9", std::nullopt},
      {"1.0.9a", std::nullopt},
      {"1.0.0x1", std::nullopt},
      {"1.\xD9\xA1.0", std::nullopt},  // an Arabic-Indic digit is no decimal digit here
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_version(text), expected) << text;
}

TEST(IsNewer, ComparesNumericallyMajorFirst) {
  // Each case is compared with 1.0.9. Comparing as text would get 1.0.10 wrong, because '1' sorts
  // before '9', and an equal version must not count as newer.
  const Version current{1, 0, 9};
  const std::pair<Version, bool> cases[] = {
      {{1, 0, 9}, false}, {{1, 0, 8}, false},  {{1, 0, 10}, true},          {{1, 1, 0}, true},
      {{2, 0, 0}, true},  {{0, 9, 99}, false}, {{1, 0, 4294967295u}, true}, {{0, 4294967295u, 4294967295u}, false},
  };
  for (const auto& [remote, newer] : cases) {
    EXPECT_EQ(is_newer(remote, current), newer) << remote[0] << "." << remote[1] << "." << remote[2];
  }
}

// Byte i is i * 4 + 3, so the 64 values run from 0x03 to 0xff (63 * 4 + 3 = 255) without wrapping,
// and no two are equal. A decoder that swaps, skips or repeats a pair therefore can't match. The
// first two bytes have a zero high digit, which the plus sign cases need: "+3" can stand in for
// "03".
UpdateSignature counting_bytes() {
  UpdateSignature bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 4 + 3);
  return bytes;
}

std::string hex(const UpdateSignature& bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (const unsigned char b : bytes) {
    // The high four bits come first, so 0x0b becomes "0b".
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

TEST(DecodeSignature, ReadsPairsOfHexDigits) {
  const UpdateSignature expected = counting_bytes();
  EXPECT_EQ(decode_signature(hex(expected, false)), expected);
  EXPECT_EQ(decode_signature(hex(expected, true)), expected);

  // "+" and one digit read as that digit, in any pair.
  std::string plus = hex(expected, false);
  plus.replace(0, 2, "+3");  // byte 0 is 0x03
  plus.replace(2, 2, "+7");  // byte 1 is 0x07
  EXPECT_EQ(decode_signature(plus), expected);
}

TEST(DecodeSignature, RefusesAnythingElse) {
  const std::string good = hex(counting_bytes(), false);
  // Overwrites as many characters as the pair holds, so the text stays 128 characters long and a
  // refusal comes from the content, not the length. The offset counts characters: 10 is the first
  // digit of byte 5 and 11 its second, so a two-character replacement at 11 reaches into byte 6.
  const auto with = [&](std::size_t at, std::string_view pair) {
    std::string text = good;
    text.replace(at, pair.size(), pair);
    return text;
  };
  // The lengths 126 and 130 still consist of whole pairs, so a check for an even length alone
  // would let them through.
  const std::string cases[] = {
      good.substr(0, 127),
      good + "0",
      good.substr(0, 126),
      good + "00",
      "",
      with(0, "g0"),
      with(126, "0g"),
      with(10, "3+"),
      with(10, "++"),
      with(10, "+ "),
      with(10, " 3"),
      with(10, "-3"),
      with(10, "0x"),
      // A two-byte character on a pair boundary, and one filling a pair.
      with(11, "\xC3\xA4"),
      with(10, "\xC3\xA4"),
  };
  for (const std::string& text : cases) EXPECT_EQ(decode_signature(text), std::nullopt) << text;
}

TEST(DecodePublicKeyHex, TakesExactly64HexDigits) {
  const std::string key(64, 'a');
  // Has to be an ASSERT, since the next line dereferences the result.
  ASSERT_TRUE(decode_public_key_hex(key));
  // Index 31 is the last byte of the key, which shows that the decoding reaches the end.
  EXPECT_EQ((*decode_public_key_hex(key))[31], 0xaa);
  EXPECT_FALSE(decode_public_key_hex(key.substr(1)));
  EXPECT_FALSE(decode_public_key_hex(key + "a"));
  // Stricter than decode_signature, which reads a plus sign and one digit as a pair. The text is
  // still 64 characters long, so the plus sign is the reason for the refusal.
  EXPECT_FALSE(decode_public_key_hex("+a" + key.substr(2)));
}

// The version goes into the query as the text it was given, not as parsed numbers: "01.0.10" keeps
// its leading zero, and the plus sign in "+1.0.10" isn't percent-encoded.
TEST(UpdateUrls, CarryTheQueryVerbatim) {
  EXPECT_EQ(manifest_url("https://zelkvoice.app", 1766190000), "https://zelkvoice.app/app.json?t=1766190000");
  EXPECT_EQ(manifest_url("http://127.0.0.1:8080", 0), "http://127.0.0.1:8080/app.json?t=0");
  EXPECT_EQ(download_url("https://zelkvoice.app", "01.0.10"), "https://zelkvoice.app/ZelkVoice-app.exe?v=01.0.10");
  EXPECT_EQ(download_url("https://zelkvoice.app", "+1.0.10"), "https://zelkvoice.app/ZelkVoice-app.exe?v=+1.0.10");
}

}  // namespace
}  // namespace zelk
