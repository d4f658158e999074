#pragma once

namespace zelk {

// The one app version: compared by the self-updater and shown to the page as window.ZELK_APP.
inline constexpr char app_version[] = "1.0.9";

}  // namespace zelk
