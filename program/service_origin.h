#pragma once
// The built-in service origin. Only the entry points and the composition root read it; they hand
// it to everything else (the page, the bridge, the updater, the installed-apps entry).
#include "app/webview/service_url.h"
#include "product/build_facts.h"

namespace zelk {

// Lives for the whole process: the worker threads may outlast the start-up that hands it to them.
inline const ServiceOrigin& built_in_service_origin() {
  static const ServiceOrigin origin = ServiceOrigin::from(build_facts::service_origin);
  return origin;
}

}  // namespace zelk
