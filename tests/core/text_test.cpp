/*
 * Pins down the text helpers with tables of input and expected output: conversion between UTF-8
 * and UTF-16, validation, word splitting, trimming, cutting by characters and parsing decimals.
 * The conversions replace malformed input with U+FFFD, while is_valid_utf8 only reports it. White
 * space means the Unicode kind for next_word and trim_unicode, but only blanks and a final
 * carriage return for trim_blanks. The cases share no state.
 */
#include "app/core/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace zelk {
namespace {

// In the last row the first 0xD83D is unpaired because another high surrogate follows. Only that
// unit is replaced; the second one still pairs with 0xDE00 and gives the four bytes of U+1F600.
TEST(Utf16ToUtf8, ConvertsAndReplacesUnpairedSurrogates) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"", ""},
      {u"grcWindow", "grcWindow"},
      {u"Grüße", "Grüße"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {std::u16string{char16_t(0xD800)}, "\xEF\xBF\xBD"},  // lone high surrogate
      {std::u16string{char16_t(0xDC00), u'a'},
       "\xEF\xBF\xBD"
       "a"},  // lone low surrogate
      {std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(utf16_to_utf8(in), out);
}

TEST(NextWord, TakesTheWordAfterWhiteSpaceAndLeavesTheRest) {
  const struct {
    std::string_view text, word, rest;
  } cases[] = {
      {"POST /open HTTP/1.1", "POST", " /open HTTP/1.1"},
      {"  \t GET", "GET", ""},
      {"\xE3\x80\x80Gr\xC3\xBC\xC3\x9F" "e\xC2\xA0x", "Gr\xC3\xBC\xC3\x9F" "e", "\xC2\xA0x"},
      {"\xE2\x80\x8B" "a b", "\xE2\x80\x8B" "a", " b"},  // zero-width space is no white space
      {"   ", "", ""},
      {"", "", ""},
  };
  for (const auto& row : cases) {
    // next_word advances the view it is given, so it works on a copy and the row stays intact for
    // the messages. White space before the word is dropped, but the white space after it stays at
    // the front of the rest.
    std::string_view rest = row.text;
    EXPECT_EQ(next_word(rest), row.word) << row.text;
    EXPECT_EQ(rest, row.rest) << row.text;
  }
}

TEST(Utf8ToUtf16, RoundTripsValidTextAndReplacesInvalidBytes) {
  for (const std::string s : {"", "abc", "Grüße", "日本", "\xF0\x9F\x98\x80"}) {
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(s)), s);
  }
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one. The bad byte becomes one U+FFFD and its neighbours are kept.
  EXPECT_EQ(utf8_to_utf16("a\xFF"
                          "b"),
            (std::u16string{u'a', char16_t(0xFFFD), u'b'}));
}

// F4 8F BF BF is U+10FFFF, the last code point, so the row with F4 90 80 80 tests the very next
// value.
TEST(IsValidUtf8, RejectsMalformedSequences) {
  const std::pair<const char*, bool> cases[] = {
      {"plain", true},
      {"Grüße", true},
      {"\xF4\x8F\xBF\xBF", true},
      {"\xC3", false},
      {"\x80", false},
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE2\x82", false},
      {"\xFF", false},
  };
  for (const auto& [in, valid] : cases) EXPECT_EQ(is_valid_utf8(in), valid) << in;
}

TEST(TrimUnicode, RemovesUnicodeWhiteSpaceAtBothEnds) {
  const std::pair<const char*, const char*> cases[] = {
      {"  a b  ", "a b"},
      {"\t\r\n1\r\n", "1"},
      {"\xC2\xA0"
       "17"
       "\xE3\x80\x80",
       "17"},                              // no-break space, ideographic space
      {"\xE2\x80\x83x\xE2\x80\xA8", "x"},  // em space, line separator
      {"\xE2\x80\x8B"
       "1",
       "\xE2\x80\x8B"
       "1"},  // zero-width space is no white space
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_unicode(in), out) << in;
}

TEST(FirstScalarValues, CountsCharactersNotBytes) {
  EXPECT_EQ(first_scalar_values("abcdef", 3), "abc");
  // Two characters here are four bytes; a cut at two bytes would return only the first letter.
  EXPECT_EQ(first_scalar_values("äöüß", 2), "äö");
  EXPECT_EQ(first_scalar_values("ab", 5), "ab");
  EXPECT_EQ(first_scalar_values("\xF0\x9F\x98\x80x", 1), "\xF0\x9F\x98\x80");
}

TEST(ParseDecimal, TakesAnOptionalPlusAndDigitsUpToTheMaximum) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"+7", 7},
      {"00042", 42},
      {"65535", 65535},
      {"65536", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"1 ", std::nullopt},
      {"1a", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  // The maximum is inclusive: 65535 parses and 65536 does not.
  for (const auto& [in, out] : cases) EXPECT_EQ(parse_decimal(in, 65535), out) << in;
  EXPECT_EQ(parse_decimal("18446744073709551615", UINT64_MAX), UINT64_MAX);
  // This is 2^64, which wraps to 0 in 64 bits, so a range check made after the arithmetic would
  // let it through.
  EXPECT_EQ(parse_decimal("18446744073709551616", UINT64_MAX), std::nullopt);
}

TEST(TrimBlanks, RemovesSpacesTabsAndALinesCarriageReturn) {
  // A carriage return is removed only at the end, so "\r x" stays whole.
  const std::pair<const char*, const char*> cases[] = {
      {" \tkey = value\t \r", "key = value"}, {"\r x", "\r x"}, {"\xC2\xA0x", "\xC2\xA0x"}, {" \t", ""}};
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_blanks(in), out) << in;
}

}  // namespace
}  // namespace zelk
