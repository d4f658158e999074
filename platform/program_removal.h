#pragma once
// What an uninstall needs of the process table (Windows only): the running instance closed first,
// and the program's own files deleted once the uninstalling program has ended.
#include <chrono>
#include <string>

#include "platform/path.h"

namespace zelk::platform {

// Asks every main window of the app in another process to close (WM_CLOSE, as its close button
// does, so the page says goodbye) and waits, at most `limit` in all, until those processes have
// ended and no web engine process holds `web_view_folder` any more. False when one is still there.
bool close_running_instance(const Path& web_view_folder, std::chrono::milliseconds limit);

// A running program cannot delete its own file. So the program is copied into a fresh temporary
// folder, and the copy is started with `finish_option`, a handle to this process it inherits, and
// `program_path`: once this process has ended it deletes the program, the web view loader beside
// it and the program folder if that is empty. (Neither of them loads the loader: only a web view
// does.) The copy is opened to be deleted when the last handle to it closes, which is the copy's
// own when it ends. True when the copy runs.
bool start_program_remover(const std::string& program_path, const std::string& finish_option);

// The copy's part: waits for the process behind `waited_handle` (a number, inherited), then
// deletes `program_path`, `loader_name` beside it and their folder when it is empty. Does nothing
// when the handle is not one of a process.
void finish_program_removal(const std::string& waited_handle, const std::string& program_path,
                            const std::string& loader_name);

}  // namespace zelk::platform
