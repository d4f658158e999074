#include "platform/download.h"

#include <windows.h>

#include <urlmon.h>

#include "app/core/text.h"

namespace zelk::platform {

bool download_to_file(const std::string& url, const std::filesystem::path& file) {
  const std::wstring target = file.wstring();
  DeleteFileW(target.c_str());
  const std::u16string wide_url = utf8_to_utf16(url);
  const std::wstring url_text(wide_url.begin(), wide_url.end());
  // No caller object, no reserved flags, no status callback.
  return URLDownloadToFileW(nullptr, url_text.c_str(), target.c_str(), 0, nullptr) == S_OK;
}

}  // namespace zelk::platform
