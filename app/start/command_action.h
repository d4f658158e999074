#pragma once
// What a start is asked to do besides starting the app: print its usage or version, or take the
// app out of the user's profile. Each option counts in any position, like "--tray".
#include <optional>
#include <string>
#include <vector>

#include "app/system/uninstall.h"

namespace zelk {

inline constexpr char help_option[] = "--help";
inline constexpr char version_option[] = "--version";
inline constexpr char uninstall_option[] = "--uninstall";
inline constexpr char quiet_option[] = "--quiet";

struct CommandAction {
  enum class Kind { start, help, version, uninstall, finish_uninstall };
  Kind kind = Kind::start;
  bool quiet = false;  // "--quiet": uninstall without a question or a box
  // With finish_uninstall: the two arguments after the option.
  std::string waited_handle;
  std::string program_path;
};

// "--help" comes before "--version", and both before "--uninstall", so asking what a command
// would do never does it. `arguments` includes the program name.
CommandAction read_command_action(const std::vector<std::string>& arguments);

// The short German usage text, and "ZelkVoice <version>"; each ends in a line feed.
std::string usage_text();
std::string version_text();

}  // namespace zelk
