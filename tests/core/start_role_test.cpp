// The single-instance decision over scripted claims and handoffs: who runs the window, who hands
// over, and when the user is told that the port is taken.
#include "app/core/start_role.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace zelk {
namespace {

using namespace std::chrono_literals;

// Plays claims and handoffs in order; a claim or handoff beyond the script fails / is refused.
struct Script {
  std::deque<bool> claims;
  std::deque<HandoffOutcome> handoffs;
  std::vector<std::string> log;

  // The callbacks capture this, so the Script must stay in place while the steps are in use. Each
  // one logs before it answers, so calls beyond the script are recorded too.
  InstanceSteps steps() {
    return {[this] {
              log.push_back("claim");
              if (claims.empty()) return false;
              const bool claimed = claims.front();
              claims.pop_front();
              return claimed;
            },
            [this](const std::string& start_url) {
              log.push_back("hand over " + start_url);
              if (handoffs.empty()) return HandoffOutcome::nobody_there;
              const HandoffOutcome outcome = handoffs.front();
              handoffs.pop_front();
              return outcome;
            },
            [this](std::chrono::milliseconds pause) { log.push_back("pause " + std::to_string(pause.count())); },
            [this](const std::string& caption, const std::string& text) { log.push_back(caption + ": " + text); }};
  }
};

std::vector<std::string> repeated(const std::vector<std::string>& round, int times) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), round.begin(), round.end());
  return out;
}

// Extends its own copy of the left side. Lookup finds it because the tests share this namespace;
// argument-dependent lookup would search only std. A braced list cannot be an operand, which is
// why the rows spell out the vector type.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A plain start tries a handoff after each failed claim and repeats the pair while nobody listens.
// A restart first spends all its claims, pausing after each failure, and hands over just once at
// the end.
TEST(SettleStartRole, ClaimsHandsOverOrRetriesWhileNobodyListens) {
  using H = HandoffOutcome;
  const std::string hand_over = "hand over https://zelkvoice.app/#T1";
  // The pause comes first in a round, so a claim that succeeds ends the log right after "claim".
  // With three nobody_there answers and a fourth claim that works, the log holds four claims,
  // three handoffs and three pauses.
  const std::vector<std::string> retry = {"pause 100", "claim", hand_over};
  // A restart's series of claims before its one handoff.
  const std::vector<std::string> restart_claims = repeated({"claim", "pause 100"}, restart_claim_attempts);
  struct Case {
    const char* name;
    bool restart;
    // Only the leading results need listing. With {false} and three handoffs, the first claim
    // takes the scripted false and the two later ones fail because the script is empty.
    std::deque<bool> claims;
    std::deque<HandoffOutcome> handoffs;
    StartRole expected;
    // Compared entry by entry, so an extra, missing or reordered step fails the row. No row lists
    // a message, not even those ending in port_taken, so showing one from settle_start_role would
    // fail them.
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"a free port", false, {true}, {}, StartRole::running_instance, {"claim"}},
      {"the running instance takes the line", false, {false}, {H::handed_over}, StartRole::handed_over,
       {"claim", hand_over}},
      {"another program answers", false, {false}, {H::foreign_holder}, StartRole::port_taken, {"claim", hand_over}},
      {"ended connections let go of the port", false, {false, false, false, true},
       {H::nobody_there, H::nobody_there, H::nobody_there}, StartRole::running_instance,
       std::vector<std::string>{"claim", hand_over} + repeated(retry, 2) + std::vector<std::string>{"pause 100", "claim"}},
      {"another start begins to listen meanwhile", false, {false}, {H::nobody_there, H::nobody_there, H::handed_over},
       StartRole::handed_over, std::vector<std::string>{"claim", hand_over} + repeated(retry, 2)},
      {"a foreign listener appears meanwhile", false, {false}, {H::nobody_there, H::foreign_holder},
       StartRole::port_taken, std::vector<std::string>{"claim", hand_over} + retry},
      {"held for good: about 5 s, then the box", false, {}, {}, StartRole::port_taken,
       std::vector<std::string>{"claim", hand_over} + repeated(retry, restart_claim_attempts)},
      {"restart: the old instance let go", true, {false, false, true}, {}, StartRole::running_instance,
       {"claim", "pause 100", "claim", "pause 100", "claim"}},
      {"restart: handed to whoever kept the port", true, {}, {H::handed_over}, StartRole::handed_over,
       restart_claims + std::vector<std::string>{hand_over}},
      {"restart: its 5 s are spent, nobody listens", true, {}, {H::nobody_there}, StartRole::port_taken,
       restart_claims + std::vector<std::string>{hand_over}},
  };
  for (const Case& c : cases) {
    // Playing a script pops its deques, so each row runs on fresh copies and starts with an empty
    // log.
    Script script{c.claims, c.handoffs, {}};
    EXPECT_EQ(settle_start_role(c.restart, "https://zelkvoice.app/#T1", script.steps()), c.expected) << c.name;
    EXPECT_EQ(script.log, c.log) << c.name;
  }
}

}  // namespace
}  // namespace zelk
