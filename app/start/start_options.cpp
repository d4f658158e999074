#include "app/start/start_options.h"

namespace zelk {

StartOptions read_start_options(const std::vector<std::string>& arguments, const ServiceOrigin& origin) {
  StartOptions options;
  for (const std::string& argument : arguments) {
    if (!options.url_argument && argument.rfind("zelkvoice:", 0) == 0) options.url_argument = argument;
    if (argument == "--tray") options.tray = true;
    if (argument == "--restart") options.restart = true;
  }
  if (options.url_argument) {
    options.start_url = deep_link_to_page_url(std::string_view(*options.url_argument), origin);
  } else {
    options.start_url = deep_link_to_page_url(std::nullopt, origin);
  }
  return options;
}

}  // namespace zelk
