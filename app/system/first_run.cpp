#include "app/system/first_run.h"

#include <fstream>
#include <system_error>

namespace zelk {

void run_first_run_step(
    const std::filesystem::path& data_folder, const std::string& program_path,
    const std::function<void(const std::string& program_path, bool with_desktop)>& create_shortcuts) {
  const std::filesystem::path marker = data_folder / first_run_marker_name;
  std::error_code error;
  // Only its presence counts, never its content.
  const std::filesystem::file_status status = std::filesystem::status(marker, error);
  if (std::filesystem::exists(status)) return;

  std::filesystem::create_directories(data_folder, error);
  {
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    if (out) out << '1';
  }
  if (create_shortcuts) create_shortcuts(program_path, false);
}

}  // namespace zelk
