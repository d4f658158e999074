#pragma once
// The program path, program folder and data folder, and UTF-8 <-> filesystem path conversion.
#include <optional>
#include <string_view>

#include "platform/path.h"
#include "product/data_folder.h"

namespace zelk {

// UTF-8 paths in and out (platform/path.h).
using platform::path_from_utf8;
using platform::path_to_utf8;

// The parent folder of the program path; none when it has none (for instance when empty).
std::optional<platform::Path> program_folder(std::string_view program_path);

// The data folder's rule, shared with the installer (product/data_folder.h).
using product::data_folder;
using product::data_folder_name;
using product::DataFolderRules;
using product::EnvironmentLookup;

}  // namespace zelk
