#include "platform/download.h"

#include <windows.h>

#include <urlmon.h>

#include "platform/windows/wide.h"

namespace zelk::platform {

bool download_to_file(const std::string& url, const Path& file) {
  const std::wstring target = file.wstring();
  DeleteFileW(target.c_str());
  const std::wstring url_text = to_wide(url);
  // No caller object, no reserved flags, no status callback.
  return URLDownloadToFileW(nullptr, url_text.c_str(), target.c_str(), 0, nullptr) == S_OK;
}

}  // namespace zelk::platform
