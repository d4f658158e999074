/*
 * Builds the registry values as plain data, without touching the registry.
 */
#include "app/system/registry_values.h"

namespace zelk {
namespace {

// The quotes keep a path with spaces together, as in "C:\My Apps\z.exe" --tray.
std::string quoted(std::string_view program_path) {
  std::string out;
  out.reserve(program_path.size() + 2);
  out += '"';
  out += program_path;
  out += '"';
  return out;
}

}  // namespace

// Windows puts the clicked link in place of %1; its quotes keep it one argument.
std::vector<RegistryValue> url_protocol_values(std::string_view program_path) {
  const std::string key = url_protocol_key;
  return {
      {key, std::nullopt, "URL:ZelkVoice"},
      {key, "URL Protocol", ""},
      {key + "\\DefaultIcon", std::nullopt, quoted(program_path) + ",0"},
      {key + "\\shell\\open\\command", std::nullopt, quoted(program_path) + " \"%1\""},
  };
}

RegistryValue autostart_value(std::string_view program_path) {
  return {run_key, run_value_name, quoted(program_path) + " --tray"};
}

}  // namespace zelk
