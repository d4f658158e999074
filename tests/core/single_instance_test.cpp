// The single-instance claim and handoff on real loopback ports, with their timing.
#include "app/core/single_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/read_to_end.h"

namespace zelk {
namespace {

using namespace std::chrono_literals;
using clock = std::chrono::steady_clock;

// A port that some other socket holds.
platform::Listener holder() {
  std::optional<platform::Listener> listener = platform::listen_on_loopback(0);
  EXPECT_TRUE(listener && listener->port() != 0);
  return std::move(*listener);
}

TEST(SingleInstance, ClaimsAFreePortAndRefusesAHeldOneAtOnce) {
  platform::Listener held = holder();
  const auto start = clock::now();
  EXPECT_FALSE(claim_single_instance(false, held.port()));
  EXPECT_LT(clock::now() - start, 1s);

  const std::uint16_t port = held.port();
  held.close();
  std::optional<platform::Listener> claimed = claim_single_instance(false, port);
  ASSERT_TRUE(claimed);
  EXPECT_EQ(claimed->port(), port);
}

// After serving clients (the server closes first, so its side of each connection lingers in
// TIME_WAIT), the port must be claimable again at once by the next instance.
TEST(SingleInstance, ThePortOfAFinishedInstanceCanBeClaimedAgain) {
  std::uint16_t port = 0;
  {
    std::optional<platform::Listener> first = claim_single_instance(false, 0);
    ASSERT_TRUE(first);
    port = first->port();
    std::optional<platform::Stream> client = platform::connect_to_loopback(port);
    ASSERT_TRUE(client);
    std::optional<platform::Stream> served = first->accept();
    ASSERT_TRUE(served);
    ASSERT_TRUE(served->write_all("HTTP/1.1 204 No Content\r\n\r\n"));
    served->close();
    EXPECT_EQ(testing::read_to_end(*client), "HTTP/1.1 204 No Content\r\n\r\n");
  }
  EXPECT_TRUE(claim_single_instance(false, port));
}

TEST(SingleInstance, RestartWaitsForThePortToBeReleased) {
  platform::Listener held = holder();
  const std::uint16_t port = held.port();
  std::thread release([&] {
    std::this_thread::sleep_for(1s);
    held.close();
  });
  const auto start = clock::now();
  std::optional<platform::Listener> claimed = claim_single_instance(true, port);
  const auto took = clock::now() - start;
  release.join();
  ASSERT_TRUE(claimed);
  // Attempts run 100 ms apart: the one after the release (about the eleventh) wins.
  EXPECT_GE(took, 950ms);
  EXPECT_LT(took, 3s);
}

TEST(SingleInstance, RestartGivesUpAfterAboutFiveSecondsAndHandsOverToTheHolder) {
  platform::Listener held = holder();
  const auto start = clock::now();
  EXPECT_FALSE(claim_single_instance(true, held.port()));
  const auto took = clock::now() - start;
  EXPECT_GE(took, 4900ms);
  EXPECT_LT(took, 10s);

  const std::string start_url = "https://zelkvoice.app/#Ab-1";
  // Nobody accepts before our wait ends: a silent holder passes for the running instance.
  EXPECT_EQ(hand_over_start_url(start_url, held.port()), HandoffOutcome::handed_over);
  std::optional<platform::Stream> handed = held.accept();
  ASSERT_TRUE(handed);
  ASSERT_TRUE(handed->set_receive_timeout(5s));
  // The whole conversation: the line, a line feed, the end of the stream.
  EXPECT_EQ(testing::read_to_end(*handed), start_url + "\n");
}

// Nothing listens: the handoff gives up after its one refused connect, without waiting or retrying.
TEST(SingleInstance, HandoffToAPortWhereNothingListensGivesUp) {
  std::uint16_t port = 0;
  {
    platform::Listener released = holder();
    port = released.port();
  }
  const auto start = clock::now();
  EXPECT_EQ(hand_over_start_url("https://zelkvoice.app/#Ab-1", port), HandoffOutcome::nobody_there);
  // Generous: Windows itself retries a refused loopback connect for about two seconds.
  EXPECT_LT(clock::now() - start, 10s);
  // And it left nothing behind that holds the port.
  EXPECT_TRUE(claim_single_instance(false, port));
}

// The holder of the port, as seen by a second start: what it does with the handoff line decides.
TEST(SingleInstance, HandoffTellsTheRunningInstanceFromAForeignHolder) {
  struct Row {
    const char* name;
    std::string answer;                   // written back after the line was read
    std::chrono::milliseconds keep_open;  // before the holder closes
    HandoffOutcome expected;
    std::chrono::milliseconds longest_wait;  // of the second start
  };
  const Row rows[] = {
      {"reads and closes, as ZelkVoice does", "", 0ms, HandoffOutcome::handed_over, 900ms},
      {"reads and stays silent", "", 3000ms, HandoffOutcome::handed_over, 2500ms},
      {"answers like a web server", "HTTP/1.1 400 Bad Request\r\n\r\n", 0ms, HandoffOutcome::foreign_holder, 900ms},
      {"answers and stays open", "?", 3000ms, HandoffOutcome::foreign_holder, 900ms},
  };
  const std::string start_url = "https://zelkvoice.app/#Ab-1";
  for (const Row& row : rows) {
    platform::Listener held = holder();
    std::string received;
    std::thread serve([&] {
      std::optional<platform::Stream> handed = held.accept();
      if (!handed || !handed->set_receive_timeout(5s)) return;
      received = testing::read_to_end(*handed).value_or("failed");
      if (!row.answer.empty()) (void)handed->write_all(row.answer);
      std::this_thread::sleep_for(row.keep_open);
    });
    const auto start = clock::now();
    EXPECT_EQ(hand_over_start_url(start_url, held.port()), row.expected) << row.name;
    const auto took = clock::now() - start;
    serve.join();
    EXPECT_EQ(received, start_url + "\n") << row.name << ": the line, then the end of our sending side";
    EXPECT_LT(took, row.longest_wait) << row.name;
    if (row.keep_open > 0ms && row.expected == HandoffOutcome::handed_over) {
      EXPECT_GE(took, handoff_answer_wait - 100ms) << row.name;
    }
  }
}

}  // namespace
}  // namespace zelk
