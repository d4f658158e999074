/*
 * Checks that a command line splits into the right arguments and that arguments can be quoted and
 * joined so that splitting gives them back. Two tables pin the exact text that split_command_line
 * and quote_argument return. The join tests compare no joined text: they feed join_command_line's
 * result to split_command_line, so they mean something just as long as the split table holds.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace zelk::platform {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  const char* line;
  Args expected;
};

// The first word follows simpler rules than the rest: its quotes just group and a backslash
// escapes nothing. In "C:\a\"b the quote after the backslash therefore closes the group and b is
// glued on. Blanks at the end add no argument, while an empty line still gives one empty name.
TEST(SplitCommandLine, FollowsTheCRuntimeRules) {
  const SplitCase cases[] = {
      {R"(prog)", {"prog"}},
      {R"("C:\Program Files\Zelk\ZelkVoice.exe" --tray)", {R"(C:\Program Files\Zelk\ZelkVoice.exe)", "--tray"}},
      {R"(prog a   b	c)", {"prog", "a", "b", "c"}},
      {R"(prog "a b" c)", {"prog", "a b", "c"}},
      {R"(prog a\\b)", {"prog", R"(a\\b)"}},       // backslashes not before a quote stay
      {R"(prog a\"b)", {"prog", R"(a"b)"}},        // 1 backslash + quote: literal quote
      {R"(prog a\\"b c")", {"prog", R"(a\b c)"}},  // 2 backslashes + quote: one, quote groups
      {R"(prog a\\\"b)", {"prog", R"(a\"b)"}},     // 3 backslashes + quote
      {R"(prog "a\\")", {"prog", R"(a\)"}},        // 2 backslashes before the closing quote
      {R"(prog "a""b")", {"prog", R"(a"b)"}},      // "" inside quotes
      {R"(prog "")", {"prog", ""}},                // empty argument
      {R"(prog "" "")", {"prog", "", ""}},
      {R"(prog a"b c"d)", {"prog", "ab cd"}},  // quotes inside a word
      {R"(prog "unterminated arg)", {"prog", "unterminated arg"}},
      {R"(C:\dir\prog.exe a)", {R"(C:\dir\prog.exe)", "a"}},  // no escapes in the program name
      {R"("C:\a\"b)", {R"(C:\a\b)"}},
      {"prog zelkvoice://pair/Äb ü", {"prog", "zelkvoice://pair/Äb", "ü"}},
      {"prog   ", {"prog"}},
      {"", {""}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(split_command_line(c.line), c.expected) << c.line;
}

TEST(QuoteArgument, QuotesOnlyWhenNeeded) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain", "plain"},           {"", R"("")"},
      {"a b", R"("a b")"},          {R"(a"b)", R"("a\"b")"},
      {R"(C:\dir\)", R"(C:\dir\)"}, {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(a\"b)", R"("a\\\"b")"},   {"tab\there", "\"tab\there\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(quote_argument(in), out) << in;
}

// No vector starts with a name that holds a quote, since the program name has no escape to carry
// one.
TEST(JoinCommandLine, SplitsBackToTheSameArguments) {
  const Args vectors[] = {
      {"prog"},
      {R"(C:\Program Files\Zelk\ZelkVoice.exe)", "--restart"},
      {"prog", ""},
      {"prog", "", "", "x"},
      {"prog", R"(\)", R"(\\)", R"(\\\)", R"(a\)", R"(a\\)"},
      {"prog", R"(")", R"(\")", R"(\\")", R"("")", R"(a"b"c)"},
      {"prog", R"(a \" b)", R"(C:\my dir\)", "tab\tin", "line\nfeed"},
      {"prog", "zelkvoice://pair/abc", "Grüße", "日本語 テキスト", "😀\\\""},
      {"powershell", "-NoProfile", "-Command", R"($s.TargetPath='C:\Users\O''Brien\ZelkVoice.exe';)"},
  };
  for (const Args& args : vectors) EXPECT_EQ(split_command_line(join_command_line(args)), args);
}

TEST(JoinCommandLine, SplitsBackForEveryShortArgumentOverATrickyAlphabet) {
  // Exhaustive over all words of up to four characters from the characters that matter.
  const std::string alphabet = "a\\\" \t";
  std::vector<std::string> words{""};
  for (int length = 1; length <= 4; ++length) {
    std::vector<std::string> longer;
    // The list holds the shorter words too, so the size check extends just the last round's. Five
    // characters and four rounds give 1 + 5 + 25 + 125 + 625 = 781 words.
    for (const std::string& w : words)
      if (w.size() == std::size_t(length - 1))
        for (char c : alphabet) longer.push_back(w + c);
    words.insert(words.end(), longer.begin(), longer.end());
  }
  for (const std::string& w : words) {
    // The trailing x shows when badly quoted text swallows the argument after it.
    const Args args{"prog", w, "x"};
    ASSERT_EQ(split_command_line(join_command_line(args)), args) << "[" << w << "]";
  }
}

}  // namespace
}  // namespace zelk::platform
