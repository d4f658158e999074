#pragma once
// The app's paths for the test fixtures' std::filesystem calls (the same type on Linux).
#include <filesystem>

#include "platform/path.h"

namespace zelk::testing {

inline std::filesystem::path fs_path(const platform::Path& path) { return std::filesystem::path(path.native()); }

}  // namespace zelk::testing
