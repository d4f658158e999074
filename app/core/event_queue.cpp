#include "app/core/event_queue.h"

namespace zelk {

EventQueue::EventQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

std::optional<AppEvent> EventQueue::push(AppEvent event) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (closed_) return event;
    events_.push_back(std::move(event));
  }
  if (wake_) wake_();
  return std::nullopt;
}

std::optional<AppEvent> EventQueue::pop() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (events_.empty()) return std::nullopt;
  AppEvent event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void EventQueue::close() {
  // Declared before the lock, so the dropped events are destroyed after it is released: an
  // event's destructor then never runs under the queue's lock.
  std::deque<AppEvent> dropped;
  std::lock_guard<std::mutex> guard(mutex_);
  closed_ = true;
  dropped.swap(events_);
}

}  // namespace zelk
