#pragma once
// The app's side of the UI loop: the queue every thread posts to, drained into the event handler
// whenever the window shell reports a wake. The shells only wake, report close requests and run
// their toolkit's loop.
#include <functional>
#include <memory>

#include "app/core/event_queue.h"
#include "platform/window_shell.h"
#include "app/start/event_handler.h"

namespace zelk {

class EventLoop final : public platform::LoopHandler {
 public:
  // Ends the process with the code; in the program it does not return.
  using ExitProcess = std::function<void(int code)>;

  // `wake` is the shell's waker: it runs on the sender's thread after every post.
  EventLoop(platform::Waker wake, ExitProcess exit_process);

  // Posts are held in the queue until the handler is attached and the loop runs.
  EventLoopProxy proxy() const;
  void attach(EventHandler& handler);

  void close_requested() override;
  void woken() override;

 private:
  // An exit closes the queue and ends the process.
  void apply(const ControlFlow& flow);

  std::shared_ptr<EventQueue> queue_;
  ExitProcess exit_process_;
  EventHandler* handler_ = nullptr;
  bool ended_ = false;
};

}  // namespace zelk
