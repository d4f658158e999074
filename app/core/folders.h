#pragma once
// The program path, program folder and data folder, and UTF-8 <-> filesystem path conversion.
#include <optional>
#include <string_view>

#include "product/data_folder.h"
#include "platform/path.h"

namespace zelk {

// UTF-8 paths in and out (platform/path.h).
using platform::path_from_utf8;
using platform::path_to_utf8;

// The parent folder of the program path; none when it has none (for instance when empty).
std::optional<platform::Path> program_folder(std::string_view program_path);

// The data folder's rule, shared with the installer (platform/data_folder.h).
using platform::data_folder;
using platform::data_folder_name;
using platform::DataFolderRules;
using platform::EnvironmentLookup;

}  // namespace zelk
