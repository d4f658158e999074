/*
 * Tests that events sent through an EventLoopProxy come out of the EventQueue in order, that each
 * accepted send calls the wake callback once, and that a closed queue refuses events. The result
 * of send is empty when the event was taken and holds the event itself when it was not.
 */
#include "app/core/event_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zelk {
namespace {

std::vector<AppEvent> drain(EventQueue& queue) {
  std::vector<AppEvent> out;
  while (auto event = queue.pop()) out.push_back(std::move(*event));
  return out;
}

TEST(EventQueue, DeliversInSendOrderAndWakesForEachSend) {
  int wakes = 0;
  auto queue = std::make_shared<EventQueue>([&] { ++wakes; });
  EventLoopProxy proxy(queue);
  EXPECT_FALSE(proxy.send(AppEvent::Key{17, 1, 0}).has_value());
  EXPECT_FALSE(proxy.clone().send(AppEvent::Key{17, 0, 0}).has_value());
  EXPECT_FALSE(proxy.send(AppEvent::Navigate{"https://zelkvoice.app/"}).has_value());
  EXPECT_EQ(wakes, 3);
  const std::vector<AppEvent> expected{AppEvent::Key{17, 1, 0}, AppEvent::Key{17, 0, 0},
                                       AppEvent::Navigate{"https://zelkvoice.app/"}};
  EXPECT_EQ(drain(*queue), expected);
  EXPECT_FALSE(queue->pop().has_value());
}

TEST(EventQueue, HandsTheEventBackAfterClose) {
  int wakes = 0;
  auto queue = std::make_shared<EventQueue>([&] { ++wakes; });
  EventLoopProxy proxy(queue);
  ASSERT_FALSE(proxy.send(AppEvent::Typing{}).has_value());
  queue->close();
  // The refused event comes back to the caller and causes no wake: the count stays at 1, from the
  // Typing sent before the close.
  const std::optional<AppEvent> back = proxy.send(AppEvent::Updated{"1.2.3"});
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, AppEvent(AppEvent::Updated{"1.2.3"}));
  EXPECT_EQ(wakes, 1);
  // Even the Typing accepted before the close can no longer be popped.
  EXPECT_FALSE(queue->pop().has_value());
}

TEST(EventQueue, LosesNothingFromABurstOfSenders) {
  constexpr int senders = 8;
  constexpr int per_sender = 5000;
  // Atomic because the callback may run on several sender threads at once.
  std::atomic<int> wakes{0};
  auto queue = std::make_shared<EventQueue>([&] { wakes.fetch_add(1, std::memory_order_relaxed); });
  EventLoopProxy proxy(queue);
  std::vector<std::thread> threads;
  for (int s = 0; s < senders; ++s) {
    threads.emplace_back([s, p = proxy.clone()] {
      for (int i = 0; i < per_sender; ++i) (void)p.send(AppEvent::Key{std::uint8_t(s), std::uint8_t(i & 1), 0});
    });
  }
  // The UI side drains while the senders run; per-sender order must hold.
  std::vector<int> next(senders, 0);
  int received = 0;
  while (received < senders * per_sender) {
    if (auto event = queue->pop()) {
      const auto& key = event->as<AppEvent::Key>();
      // The key field carries the sender's number and down the parity of its running index, so
      // each sender's events must alternate 0, 1, 0, whatever the other senders interleave.
      ASSERT_EQ(key.down, next[key.key] & 1);
      ++next[key.key];
      ++received;
    } else {
      std::this_thread::yield();
    }
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(received, senders * per_sender);
  // Wakes are not merged: 8 senders with 5000 events each make 40000.
  EXPECT_EQ(wakes.load(), senders * per_sender);
  EXPECT_FALSE(queue->pop().has_value());
}

}  // namespace
}  // namespace zelk
