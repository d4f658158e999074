#include "app/start/event_loop.h"

namespace zelk {

EventLoop::EventLoop(platform::Waker wake, ExitProcess exit_process)
    : queue_(std::make_shared<EventQueue>(std::move(wake))), exit_process_(std::move(exit_process)) {}

EventLoopProxy EventLoop::proxy() const { return EventLoopProxy(queue_); }

void EventLoop::attach(EventHandler& handler) { handler_ = &handler; }

void EventLoop::close_requested() {
  if (handler_ == nullptr || ended_) return;
  ControlFlow flow;
  handler_->handle_close_request(flow);
  apply(flow);
}

void EventLoop::woken() {
  // Without a handler the events wait in the queue for the next wake.
  if (handler_ == nullptr) return;
  while (!ended_) {
    std::optional<AppEvent> event = queue_->pop();
    if (!event) return;
    ControlFlow flow;
    handler_->handle_event(*event, flow);
    apply(flow);
  }
}

void EventLoop::apply(const ControlFlow& flow) {
  if (flow.kind != ControlFlow::Kind::exit) return;
  // Senders get their events back from now on; nothing posted later is handled.
  queue_->close();
  ended_ = true;
  exit_process_(flow.exit_code);
}

}  // namespace zelk
