#include "app/core/data_folder_check.h"

#include <fstream>
#include <system_error>

#include "app/core/folders.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {
constexpr char probe_file_name[] = ".zelk-write-probe";
}

FolderCheck check_writable_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error || !fs::is_directory(folder, error)) return FolderCheck::cannot_create;

  const fs::path probe = folder / probe_file_name;
  bool written = false;
  {
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    out << "1";
    out.flush();
    written = out.good();
  }
  fs::remove(probe, error);
  return written ? FolderCheck::usable : FolderCheck::cannot_write;
}

std::string unusable_data_folder_text(const fs::path& folder) {
  return "ZelkVoice kann seinen Datenordner nicht anlegen oder nicht beschreiben: " + path_to_utf8(folder) +
         ". Bitte die Schreibrechte prüfen.";
}

}  // namespace zelk
