/*
 * Checks how a list of default applications, handed over as one string, gains and loses the
 * handler for one URL scheme. Each table row pairs a text with the exact text expected back, so
 * group order, comments, blank lines and line ends are all compared byte for byte. The first test
 * also feeds each result back in to show that a repeated call changes nothing. The last one chains
 * both functions and expects the starting text again.
 */
#include "app/system/mimeapps.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// The entry as it has to be written, with a closing ';' that the desktop file name passed in does
// not have. The line feed is left out so that a row can also end its text right after the entry.
constexpr char ours[] = "x-scheme-handler/zelkvoice=zelkvoice-url-handler.desktop;";

struct TextCase {
  const char* name;
  std::string before;
  std::string after;
};

// The first entry for the key inside the group is replaced where it stands and later ones are
// dropped: a.desktop, b.desktop and, in a second group of that name, c.desktop leave one line, and
// the second header stays behind empty. Without an entry the line goes below the last non-blank
// line of the group, and a missing group is added at the end. The new line ends in a bare line
// feed even among CR LF lines.
TEST(SetDefaultApplication, ReplacesOnlyOurLine) {
  const std::string o = ours;
  const TextCase cases[] = {
      {"empty file", "", "[Default Applications]\n" + o + "\n"},
      {"group missing", "[Added Associations]\ntext/plain=a.desktop;\n",
       "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n" + o + "\n"},
      {"appended to the group, before its blank line",
       "# mine\n[Default Applications]\ntext/html=b.desktop\n\n[Added Associations]\nx/y=c.desktop;\n",
       "# mine\n[Default Applications]\ntext/html=b.desktop\n" + o + "\n\n[Added Associations]\nx/y=c.desktop;\n"},
      {"replaced in place", "[Default Applications]\nx-scheme-handler/zelkvoice=old.desktop\ntext/html=b.desktop\n",
       "[Default Applications]\n" + o + "\ntext/html=b.desktop\n"},
      {"blanks around the key", "[Default Applications]\n  x-scheme-handler/zelkvoice = old.desktop;\n",
       "[Default Applications]\n" + o + "\n"},
      {"repeats dropped, also in a second group of that name",
       "[Default Applications]\nx-scheme-handler/zelkvoice=a.desktop\nx-scheme-handler/zelkvoice=b.desktop\n"
       "[Other]\nk=v\n[Default Applications]\nx-scheme-handler/zelkvoice=c.desktop\n",
       "[Default Applications]\n" + o + "\n[Other]\nk=v\n[Default Applications]\n"},
      {"same key in another group and a longer key untouched",
       "[Added Associations]\nx-scheme-handler/zelkvoice=a.desktop;\n[Default Applications]\n"
       "x-scheme-handler/zelkvoice2=b.desktop\n",
       "[Added Associations]\nx-scheme-handler/zelkvoice=a.desktop;\n[Default Applications]\n"
       "x-scheme-handler/zelkvoice2=b.desktop\n" +
           o + "\n"},
      {"no final line feed", "[Default Applications]\ntext/html=b.desktop",
       "[Default Applications]\ntext/html=b.desktop\n" + o + "\n"},
      {"CRLF lines kept", "[Default Applications]\r\ntext/html=b.desktop\r\n",
       "[Default Applications]\r\ntext/html=b.desktop\r\n" + o + "\n"},
      {"a commented-out line is no entry", "[Default Applications]\n#x-scheme-handler/zelkvoice=a.desktop\n",
       "[Default Applications]\n#x-scheme-handler/zelkvoice=a.desktop\n" + o + "\n"},
  };
  for (const auto& c : cases) {
    const std::string once =
        set_default_application(c.before, "x-scheme-handler/zelkvoice", "zelkvoice-url-handler.desktop");
    EXPECT_EQ(once, c.after) << c.name;
    // Feeding the result back catches a call that appends again instead of finding the group and
    // entry that the first call wrote.
    EXPECT_EQ(set_default_application(once, "x-scheme-handler/zelkvoice", "zelkvoice-url-handler.desktop"), once)
        << c.name << ": a second start changes nothing";
  }
}

// An entry goes only if group, key and value all match. Blanks around the value and a missing ';'
// do not matter, but a second handler in the list does. The line leaves together with its own line
// end, be it LF, CR LF or none, and the header stays even when its group is now empty.
TEST(RemoveDefaultApplication, TakesOnlyOurLineAndKeepsEveryOtherByte) {
  const std::string o = ours;
  const TextCase cases[] = {
      {"nothing there", "", ""},
      {"our line alone", "[Default Applications]\n" + o + "\n", "[Default Applications]\n"},
      {"others around it, a comment, a blank line, CR LF and no final line feed",
       "# keep\r\n[Default Applications]\r\ntext/html=b.desktop\r\n" + o + "\r\n\r\n[Added Associations]\r\nx/y=c;",
       "# keep\r\n[Default Applications]\r\ntext/html=b.desktop\r\n\r\n[Added Associations]\r\nx/y=c;"},
      {"blanks around key and value, no ';'",
       "[Default Applications]\n x-scheme-handler/zelkvoice = zelkvoice-url-handler.desktop \nk=v\n",
       "[Default Applications]\nk=v\n"},
      {"the last line, without its line feed", "[Default Applications]\nk=v\n" + o, "[Default Applications]\nk=v\n"},
      {"another handler for our scheme is the user's",
       "[Default Applications]\nx-scheme-handler/zelkvoice=other.desktop;\n",
       "[Default Applications]\nx-scheme-handler/zelkvoice=other.desktop;\n"},
      {"our entry among others is the user's too",
       "[Default Applications]\nx-scheme-handler/zelkvoice=zelkvoice-url-handler.desktop;other.desktop;\n",
       "[Default Applications]\nx-scheme-handler/zelkvoice=zelkvoice-url-handler.desktop;other.desktop;\n"},
      {"outside [Default Applications] it stays", "[Added Associations]\n" + o + "\n",
       "[Added Associations]\n" + o + "\n"},
      {"every copy in every default group", "[Default Applications]\n" + o + "\n[X]\n" + o + "\n[Default Applications]\n" + o +
       "\n",
       "[Default Applications]\n[X]\n" + o + "\n[Default Applications]\n"},
      {"a commented-out line stays", "[Default Applications]\n#" + o + "\n", "[Default Applications]\n#" + o + "\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remove_default_application(c.before, "x-scheme-handler/zelkvoice", "zelkvoice-url-handler.desktop"),
              c.after)
        << c.name;
  }
}

TEST(RemoveDefaultApplication, UndoesWhatSetDefaultApplicationAdded) {
  const std::string before = "[Default Applications]\ntext/html=b.desktop\n\n[Added Associations]\nx/y=c;\n";
  const std::string set = set_default_application(before, "x-scheme-handler/zelkvoice", "zelkvoice-url-handler.desktop");
  // Without this check, two functions that both return their input unchanged would pass the
  // comparison below.
  ASSERT_NE(set, before);
  EXPECT_EQ(remove_default_application(set, "x-scheme-handler/zelkvoice", "zelkvoice-url-handler.desktop"), before);
}

}  // namespace
}  // namespace zelk
