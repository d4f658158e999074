/*
 * Checks parse_key_list() on which pieces of a comma-separated text it accepts and on how many
 * numbers it keeps.
 */
#include "app/keys/key_list.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using Keys = std::vector<std::uint8_t>;

// A bad piece is dropped alone and its neighbours stay: "17,x,0,255,300,16" gives 17 and 16. The
// accepted range is 1 to 254, and order and duplicates are kept.
TEST(ParseKeyList, ReadsTheGrammar) {
  const std::pair<std::string, Keys> cases[] = {
      {"17,18", {17, 18}},
      {"17, 18 ,+19", {17, 18, 19}},
      {"17,x,0,255,300,16", {17, 16}},
      {"-5", {}},
      {"1 7", {}},
      {"017", {17}},
      {"00000000000000000017", {17}},
      {"65535,65536,99999999999999999999", {}},
      {"254,1", {254, 1}},
      {"", {}},
      {",,,", {}},
      {"+", {}},
      {"++17", {}},
      {"17,17", {17, 17}},
      {"\t17\r\n", {17}},
      {"\xC2\xA0"
       "17"
       "\xE2\x80\x83",
       {17}},        // Unicode white space around a piece
      {"１７", {}},  // full-width digits are no ASCII digits
      {"17;18", {}},
      {"0x11", {}},
  };
  for (const auto& [text, keys] : cases) EXPECT_EQ(parse_key_list(text), keys) << text;
}

TEST(ParseKeyList, KeepsTheFirst64AcceptedNumbers) {
  std::string text;
  Keys expected;
  // All 70 numbers are valid keys, so only the limit can drop 65 to 70.
  for (int i = 1; i <= 70; ++i) {
    text += std::to_string(i) + ",";
    if (i <= 64) expected.push_back(std::uint8_t(i));
  }
  EXPECT_EQ(parse_key_list(text), expected);

  // Skipped pieces do not count towards the 64.
  std::string mixed;
  // Each round adds one accepted 65, so the final 66 would be the 65th number.
  for (int i = 0; i < 64; ++i) mixed += "x,0,65,";
  mixed += "66";
  // Parentheses make 64 copies of 65; braces would make the two elements 64 and 65.
  EXPECT_EQ(parse_key_list(mixed), Keys(64, 65));
}

}  // namespace
}  // namespace zelk
