/*
 * Answers questions about the process and its user from the kernel, the C library and the
 * environment. A failed query gives an empty or absent value, or a zero date.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <system_error>

namespace zelk::platform {

std::string program_path() {
  std::error_code error;
  // The kernel keeps this link to the running executable, whatever argv[0] says.
  const Path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

CalendarDate local_date() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::optional<std::string> environment_variable(const char* name) {
  const char* value = std::getenv(name);
  // Unset gives nothing, while a variable set to empty text gives an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<Path> temp_folder() {
  std::error_code error;
  Path path = std::filesystem::temp_directory_path(error);
  if (error) return std::nullopt;
  return path;
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace zelk::platform
