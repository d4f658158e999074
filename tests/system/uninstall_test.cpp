/*
 * Runs the uninstall sequence against a fake set of steps and compares the complete log of what
 * was called, in order, with the expected one. Recorder builds the steps as callbacks that write
 * into its own log and take their results from its settings, so nothing real is closed, removed or
 * shown. The table test sets the user's answers, the steps that fail and whether the running
 * instance closes, then checks both outcome and log. Two smaller tests cover steps that are left
 * out and the exit code for each outcome.
 */
#include "app/system/uninstall.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zelk {
namespace {

// Records every step in one log: "ask: ...", "close", "remove NAME", "tell: ...", "warn: ...",
// "failed: ...", "finish".
struct Recorder {
  std::vector<std::string> log;
  std::vector<bool> answers;  // the user's answers, in the order the questions come
  bool instance_closes = true;
  // Names of removals that report failure; they are logged as attempted all the same.
  std::set<std::string> failing;

  // The callback captures this, so the Recorder must outlive the steps and stay where it is.
  // Failures are looked up when the removal runs, not when it is built.
  Removal removal(const std::string& name) {
    return {name, [this, name] {
              log.push_back("remove " + name);
              return failing.count(name) == 0;
            }};
  }

  // The groups matter: removals run first, the web view data only after a yes to its own question,
  // and last only when nothing before it failed.
  UninstallSteps steps() {
    UninstallSteps s;
    s.close_running_instance = [this] {
      log.push_back("close");
      return instance_closes;
    };
    s.removals = {removal("protocol"), removal("run value"), removal("program")};
    s.web_view_data = removal("webview");
    s.last = {removal("remover"), removal("entry")};
    s.finish = [this] { log.push_back("finish"); };
    s.dialogs.ask = [this](const std::string& text) {
      log.push_back("ask: " + text);
      // Once the answers run out, a question counts as answered with no: with {true} the first
      // question gets yes and a second one would get no.
      const bool answer = !answers.empty() && answers.front();
      // Guarded because erasing the begin iterator of an empty vector is undefined.
      if (!answers.empty()) answers.erase(answers.begin());
      return answer;
    };
    s.dialogs.tell = [this](const std::string& text) { log.push_back("tell: " + text); };
    s.dialogs.warn = [this](const std::string& text) { log.push_back("warn: " + text); };
    s.report_failure = [this](const std::string& line) { log.push_back("failed: " + line); };
    return s;
  }
};

// Expected log lines are built from the program's own texts, so rewording a message does not break
// these tests, while showing the wrong message does.
const std::string ask_first = std::string("ask: ") + uninstall_question;
const std::string ask_data = std::string("ask: ") + web_view_data_question;
const std::string told_removed = std::string("tell: ") + uninstalled_text;
const std::string warned = std::string("warn: ") + uninstall_incomplete_text;

// The text after "failed: " is the exact line handed to report_failure, including the program name
// in front.
std::string failed(const std::string& name) { return "failed: ZelkVoice uninstall: could not remove " + name; }

// The cases fix the rules for failures. A failed removal does not stop the others in its group,
// but it keeps the last group from starting; within the last group a failure stops what follows,
// so the entry stays when the remover fails. The finish step runs even after failed removals, but
// not after a cancel or when the instance stays open. Quiet runs log failures yet show no box.
TEST(RunUninstall, AsksRemovesInOrderAndSaysHowItWent) {
  using Log = std::vector<std::string>;
  // The undisturbed order. A case where a removal in the middle fails spells its log out, since
  // the failure line falls between these entries.
  const Log removals = {"remove protocol", "remove run value", "remove program"};
  // Flattens the pieces into one log, so the shared removals can stand between what comes before
  // and after them.
  const auto joined = [](std::initializer_list<Log> parts) {
    Log all;
    for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  const struct {
    const char* name;
    bool quiet;
    std::vector<bool> answers;
    bool instance_closes;
    std::set<std::string> failing;
    Log log;
    UninstallOutcome outcome;
  } cases[] = {
      {"Nein removes nothing", false, {false}, true, {}, {ask_first}, UninstallOutcome::cancelled},
      {"Ja, and Ja to the data",
       false,
       {true, true},
       true,
       {},
       joined({{ask_first, "close"}, removals, {ask_data, "remove webview", "remove remover", "remove entry", "finish",
                                               told_removed}}),
       UninstallOutcome::removed},
      {"Ja, and Nein keeps the data",
       false,
       {true, false},
       true,
       {},
       joined({{ask_first, "close"}, removals, {ask_data, "remove remover", "remove entry", "finish", told_removed}}),
       UninstallOutcome::removed},
      {"quiet asks nothing, shows nothing and keeps the data",
       true,
       {},
       true,
       {},
       joined({{"close"}, removals, {"remove remover", "remove entry", "finish"}}),
       UninstallOutcome::removed},
      {"a removal that fails: the rest goes on, the program and the entry stay",
       true,
       {},
       true,
       {"run value"},
       {"close", "remove protocol", "remove run value", failed("run value"), "remove program", "finish"},
       UninstallOutcome::incomplete},
      {"the program held open: the entry stays and a warning replaces the last box",
       false,
       {true, true},
       true,
       {"program"},
       joined({{ask_first, "close"}, removals, {failed("program"), ask_data, "remove webview", "finish", warned}}),
       UninstallOutcome::incomplete},
      {"data that cannot go: the entry stays",
       false,
       {true, true},
       true,
       {"webview"},
       joined({{ask_first, "close"}, removals, {ask_data, "remove webview", failed("webview"), "finish", warned}}),
       UninstallOutcome::incomplete},
      {"no remover: the entry stays so that the user can try again",
       true,
       {},
       true,
       {"remover"},
       joined({{"close"}, removals, {"remove remover", failed("remover"), "finish"}}),
       UninstallOutcome::incomplete},
      {"an instance that does not close: nothing is touched",
       false,
       {true},
       false,
       {},
       {ask_first, "close", "failed: ZelkVoice uninstall: the running ZelkVoice did not close", warned},
       UninstallOutcome::incomplete},
  };
  for (const auto& c : cases) {
    // A new recorder for each case, because answers are used up and the log only grows.
    Recorder recorder;
    recorder.answers = c.answers;
    recorder.instance_closes = c.instance_closes;
    recorder.failing = c.failing;
    // Must come before the log comparison, as this call fills the log. EXPECT lets the remaining
    // cases run after a mismatch.
    EXPECT_EQ(run_uninstall(recorder.steps(), c.quiet), c.outcome) << c.name;
    EXPECT_EQ(recorder.log, c.log) << c.name;
  }
}

// With no close callback and an empty last group the run still finishes and counts as removed. It
// is quiet, so the web view data is neither asked about nor removed.
TEST(RunUninstall, WithoutAnInstanceToWaitForStartsRemovingAtOnce) {
  Recorder recorder;
  UninstallSteps steps = recorder.steps();
  steps.close_running_instance = nullptr;
  steps.last.clear();
  EXPECT_EQ(run_uninstall(steps, true), UninstallOutcome::removed);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"remove protocol", "remove run value", "remove program", "finish"}));
}

// Cancelling shares 0 with success, so a caller cannot tell these two apart by the exit code.
TEST(UninstallExitCode, IsOneOnlyWhenSomethingStayed) {
  EXPECT_EQ(uninstall_exit_code(UninstallOutcome::removed), 0);
  EXPECT_EQ(uninstall_exit_code(UninstallOutcome::cancelled), 0);
  EXPECT_EQ(uninstall_exit_code(UninstallOutcome::incomplete), 1);
}

}  // namespace
}  // namespace zelk
