#pragma once
// Fetching one URL into one file.
#include "platform/path.h"
#include <string>

namespace zelk::platform {

// Deletes `file` (ignoring any error), then downloads `url` (UTF-8) into it. True only on a complete
// download: a failed connection or an HTTP error status is false. Whatever a failed download left stays.
bool download_to_file(const std::string& url, const Path& file);

}  // namespace zelk::platform
