#pragma once
// The key watcher thread: one pass over the keyboard every 8 ms, for the life of the process. While
// nothing is watched it waits for the page to change that instead, and where the probe can tell,
// it also waits for the keyboard to change before the next pass.
#include <stop_token>

#include "app/core/event_queue.h"
#include "app/keys/key_watch_state.h"
#include "app/keys/key_watcher.h"

namespace zelk {

// The steady clock, and posts through the event loop; a post after the loop has ended is dropped.
KeyWatchCalls system_key_watch_calls(EventLoopProxy proxy);

// Thread body over the system's key probe, which it opens on this thread.
[[noreturn]] void run_key_watcher(EventLoopProxy proxy, KeyWatchState& state);

// The same loop of passes, sleeps and waits over any watcher, until `stop` is requested.
void run_key_watcher_until(KeyWatcher& watcher, KeyWatchState& state, std::stop_token stop);

}  // namespace zelk
