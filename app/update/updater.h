#pragma once
// The self-updater as the program starts it.
#include <string>
#include <string_view>

#include "app/core/event_queue.h"

namespace zelk {

// The updater thread's body with the release key, against `service_origin` (no final "/"): waits
// 20 s, checks every 6 h, and after one install posts AppEvent::Updated and returns. Silent in every
// failure.
void run_updater(EventLoopProxy proxy, std::string program_path, std::string service_origin);

// Deletes "ZelkVoice.old" beside the program, left by an earlier update; errors are ignored and
// nothing happens when the program path has no parent folder or the program is that file itself.
void remove_leftover_old_program(std::string_view program_path);

}  // namespace zelk
