/*
 * Runs the shortcut callback at most once per data folder: the marker is written before the
 * callback runs, so later starts return early whatever the callback achieved.
 */
#include "app/system/first_run.h"

#include "platform/files.h"

namespace zelk {

void run_first_run_step(
    const platform::Path& data_folder, const std::string& program_path,
    const std::function<void(const std::string& program_path, bool with_desktop)>& create_shortcuts) {
  const platform::Path marker = data_folder / first_run_marker_name;
  // Only its presence counts, never its content.
  if (platform::path_exists(marker)) return;

  (void)platform::create_folders(data_folder);
  (void)platform::write_file(marker, "1");
  if (create_shortcuts) create_shortcuts(program_path, false);
}

}  // namespace zelk
