#pragma once
// The page's message bridge, one text for both engines: a frozen, read-only window.ipc whose
// postMessage hands strings (and nothing else) to the engine's own transport.
#include <string>

#include "platform/web_view.h"

namespace zelk {

// Defines window.ipc in the top frame only (a frame's document gets none), so no later script can
// put itself in between. The transport's prefix is put before every text.
std::string page_bridge_script(const platform::BridgeTransport& transport);

}  // namespace zelk
