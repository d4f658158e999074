/*
 * Checks that a program path yields its containing folder, or nothing when it names no folder, and
 * that non-ASCII UTF-8 names survive the conversion to a path and back.
 */
#include "app/core/folders.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

#ifdef _WIN32
const std::string root = "C:\\";
#else
const std::string root = "/";
#endif

TEST(ProgramFolder, IsTheParentOrNothing) {
  EXPECT_EQ(program_folder(""), std::nullopt);
  EXPECT_EQ(program_folder("ZelkVoice.exe"), std::nullopt);
  // root already ends in its separator, so only the second join adds one.
  const std::string program = root + "Zelk" + (root == "/" ? "/" : "\\") + "ZelkVoice.exe";
  EXPECT_EQ(program_folder(program), path_from_utf8(root + "Zelk"));
}

TEST(PathFromUtf8, KeepsNonAsciiNames) {
  const std::string name = "Zelk Grüße 日本";
  EXPECT_EQ(path_to_utf8(path_from_utf8(name)), name);
}

}  // namespace
}  // namespace zelk
