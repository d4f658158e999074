#pragma once
// The first-run step of start-up: the Start-menu shortcut, made once per data folder.
#include "platform/path.h"
#include <functional>
#include <string>

namespace zelk {

inline constexpr char first_run_marker_name[] = "startmenu";

// Skipped when the marker "startmenu" exists in `data_folder`. Otherwise creates the folder with
// its parents, writes the marker ("1") and calls `create_shortcuts(program_path, false)`, even when
// the marker could not be written. Every failure is ignored.
void run_first_run_step(
    const platform::Path& data_folder, const std::string& program_path,
    const std::function<void(const std::string& program_path, bool with_desktop)>& create_shortcuts);

}  // namespace zelk
