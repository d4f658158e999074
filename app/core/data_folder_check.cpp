/*
 * Tests a folder by really creating it and writing to it, and words the message for when that
 * fails.
 */
#include "app/core/data_folder_check.h"

#include "platform/files.h"

namespace zelk {

namespace {
constexpr char probe_file_name[] = ".zelk-write-probe";
}

FolderCheck check_writable_folder(const platform::Path& folder) {
  if (!platform::create_folders(folder)) return FolderCheck::cannot_create;
  const platform::Path probe = folder / probe_file_name;
  // The probe is removed even after a failed write, which may have left a partial file; the
  // removal's own result does not affect the verdict.
  const bool written = platform::write_file(probe, "1");
  (void)platform::remove_file(probe);
  return written ? FolderCheck::usable : FolderCheck::cannot_write;
}

std::string unusable_data_folder_text(const platform::Path& folder) {
  return "ZelkVoice kann seinen Datenordner nicht anlegen oder nicht beschreiben: " + platform::path_to_utf8(folder) +
         ". Bitte die Schreibrechte prüfen.";
}

}  // namespace zelk
