#pragma once
// Which of WebKitGTK's load-failed errors mean that the service cannot be reached.
#include <glib.h>

#include "platform/web_view.h"

namespace zelk::platform {

// Network: the connection refused or reset, the host name not resolved, no answer in time, no
// route to the host or network, not connected. Anything else (and no error) is other.
LoadFailure load_failure_of(const GError* error);

}  // namespace zelk::platform
