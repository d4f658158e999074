#pragma once
// The event loop's queue and the proxy through which any thread posts to it. The event loop drains
// it on the UI thread after the shell's waker fired.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "app/core/app_event.h"

namespace zelk {

class EventQueue {
 public:
  // `wake` runs on the sender's thread after each successful push; it must not block.
  explicit EventQueue(std::function<void()> wake = {});

  // Appends the event; hands it back when the queue has been closed.
  std::optional<AppEvent> push(AppEvent event);
  // Takes the oldest event, or nothing when the queue is empty. UI thread only.
  std::optional<AppEvent> pop();
  // After close every push hands its event back and the pending events are dropped.
  void close();

 private:
  std::mutex mutex_;
  std::deque<AppEvent> events_;
  bool closed_ = false;
  std::function<void()> wake_;
};

class EventLoopProxy {
 public:
  explicit EventLoopProxy(std::shared_ptr<EventQueue> queue) : queue_(std::move(queue)) {}

  // Never blocks. Empty result: posted. Otherwise the loop has ended and the event comes back.
  std::optional<AppEvent> send(AppEvent event) const { return queue_->push(std::move(event)); }
  EventLoopProxy clone() const { return EventLoopProxy(queue_); }

 private:
  std::shared_ptr<EventQueue> queue_;
};

}  // namespace zelk
