#pragma once
// The per-user entry of Windows' installed-apps list, the key uninstall_entry_key(name) under
// HKEY_CURRENT_USER: the values Windows reads to show and remove a program. Both the installer and
// the app write it, so it is plain data here, compiled on every OS.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry_value.h"

namespace zelk::product {

struct UninstallEntryFacts {
  std::string name;          // the product: the key's last part and the shown name
  std::string program_path;  // full path of the program file
  std::string version;
  std::string publisher;
  std::string about_url;     // the product's web address
  std::uint64_t size_bytes = 0;  // the program folder's program files together
  std::string install_date;  // YYYYMMDD
};

std::string uninstall_entry_key(std::string_view name);

// DisplayName, DisplayVersion, Publisher, DisplayIcon, InstallLocation, UninstallString,
// QuietUninstallString, URLInfoAbout, EstimatedSize (KiB, rounded up), NoModify, NoRepair and
// InstallDate (only when missing), in this order.
std::vector<platform::RegistryValue> uninstall_entry_values(const UninstallEntryFacts& facts);

// The entry of this build's program at `program_path`, as both the installer and the app write it:
// the product's name, this build's version and publisher, `about_url` as its web address.
UninstallEntryFacts installed_program_facts(std::string program_path, std::uint64_t size_bytes,
                                            std::string install_date, std::string about_url);

// "YYYYMMDD" with leading zeros.
std::string install_date_text(int year, int month, int day);

}  // namespace zelk::product
