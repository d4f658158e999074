#pragma once
// What start-up reads from the command line.
#include <optional>
#include <string>
#include <vector>

#include "app/webview/service_url.h"

namespace zelk {

struct StartOptions {
  std::optional<std::string> url_argument;  // the first argument that begins with "zelkvoice:"
  bool tray = false;                        // "--tray": window starts minimised
  bool restart = false;                     // "--restart": keep trying to claim the port
  std::string start_url;                    // first page of the web view, or the handoff line
};

// `arguments` includes the program name; it is scanned like any other argument.
StartOptions read_start_options(const std::vector<std::string>& arguments,
                                const ServiceOrigin& origin);

}  // namespace zelk
