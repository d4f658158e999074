#include "app/start/command_action.h"

#include <gtest/gtest.h>

#include "product/build_facts.h"

namespace zelk {
namespace {

using Kind = CommandAction::Kind;

TEST(ReadCommandAction, FindsTheOptionsAnywhere) {
  const struct {
    std::vector<std::string> arguments;
    Kind kind;
    bool quiet;
  } cases[] = {
      {{"ZelkVoice.exe"}, Kind::start, false},
      {{"ZelkVoice.exe", "--tray", "zelkvoice://pair/x"}, Kind::start, false},
      {{"ZelkVoice.exe", "--uninstall"}, Kind::uninstall, false},
      {{"ZelkVoice.exe", "--quiet", "--uninstall"}, Kind::uninstall, true},
      {{"ZelkVoice.exe", "--uninstall", "zelkvoice://pair/x", "--quiet"}, Kind::uninstall, true},
      {{"ZelkVoice.exe", "--quiet"}, Kind::start, false},
      {{"ZelkVoice.exe", "--version"}, Kind::version, false},
      {{"ZelkVoice.exe", "--help"}, Kind::help, false},
      // Asking what it does never does it.
      {{"ZelkVoice.exe", "--uninstall", "--help"}, Kind::help, false},
      {{"ZelkVoice.exe", "--uninstall", "--version"}, Kind::version, false},
      {{"ZelkVoice.exe", "--version", "--help"}, Kind::help, false},
      // Exact, case-sensitive words, as "--tray".
      {{"ZelkVoice.exe", "--Uninstall", "--uninstall=1", "-uninstall", " --help", "--HELP"}, Kind::start, false},
      // The program's own name is no option.
      {{"--uninstall"}, Kind::start, false},
      {{}, Kind::start, false},
  };
  for (const auto& c : cases) {
    const CommandAction action = read_command_action(c.arguments);
    const std::string shown = c.arguments.empty() ? "(none)" : c.arguments.back();
    EXPECT_EQ(action.kind, c.kind) << shown;
    EXPECT_EQ(action.quiet, c.quiet) << shown;
  }
}

TEST(ReadCommandAction, TakesTheRemoversTwoArgumentsOnlyWhenBothAreThere) {
  const CommandAction full =
      read_command_action({"C:\\Temp\\x\\ZelkVoice.exe", "--finish-uninstall", "436", "C:\\Zelk\\ZelkVoice.exe"});
  EXPECT_EQ(full.kind, Kind::finish_uninstall);
  EXPECT_EQ(full.waited_handle, "436");
  EXPECT_EQ(full.program_path, "C:\\Zelk\\ZelkVoice.exe");
  EXPECT_EQ(read_command_action({"ZelkVoice.exe", "--finish-uninstall", "436"}).kind, Kind::start);
  // A user's --uninstall is the user's: it asks first.
  EXPECT_EQ(read_command_action({"ZelkVoice.exe", "--finish-uninstall", "1", "p", "--uninstall"}).kind,
            Kind::uninstall);
}

TEST(UsageAndVersionText, NameEveryOptionAndTheVersion) {
  const std::string usage = usage_text();
  for (const char* needed : {"zelkvoice://pair/", "--tray", "--restart", "--uninstall", "--quiet", "--version",
                             "--help"}) {
    EXPECT_NE(usage.find(needed), std::string::npos) << needed;
  }
  EXPECT_EQ(usage.find("--finish-uninstall"), std::string::npos);
  EXPECT_EQ(usage.back(), '\n');
  EXPECT_EQ(version_text(), std::string("ZelkVoice ") + build_facts::version + "\n");
}

}  // namespace
}  // namespace zelk
