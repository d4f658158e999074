/*
 * Builds the registry key path and the values that list a program among the installed apps of
 * Windows. installed_program_facts() joins the build's fixed facts with what the caller knows
 * about this installation, and uninstall_entry_values() turns such facts into named values. The
 * code only assembles data and writes nothing to the registry itself.
 */
#include "product/uninstall_entry.h"

#include <utility>

#include "product/build_facts.h"
#include "product/names.h"

namespace zelk::product {
namespace {

std::string quoted(std::string_view path) { return "\"" + std::string(path) + "\""; }

// The folder part of a Windows path: up to its last separator, a drive root keeping its "\".
std::string folder_of(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/");
  if (last == std::string_view::npos) return {};
  // For "C:\a.exe" the last separator is at index 2, so three characters stay: "C:\". Without the
  // backslash, "C:" would mean the current folder on that drive.
  if (last == 2 && path.size() > 1 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, last));
}

// Pads with zeros on the left, so 7 at width 2 gives "07"; a longer number is kept whole, not cut.
std::string digits(int value, int width) {
  std::string out = std::to_string(value);
  while (static_cast<int>(out.size()) < width) out.insert(out.begin(), '0');
  return out;
}

}  // namespace

std::string uninstall_entry_key(std::string_view name) {
  return "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::string(name);
}

std::vector<platform::RegistryValue> uninstall_entry_values(const UninstallEntryFacts& facts) {
  using Type = platform::RegistryValue::Type;
  // The quotes keep a path with spaces as one argument; the icon index and the switches are
  // appended after the closing quote.
  const std::string program = quoted(facts.program_path);
  // Rounds up to whole KiB, the unit of EstimatedSize: 1024 bytes give 1, 1025 give 2.
  const auto kib = static_cast<std::uint32_t>((facts.size_bytes + 1023) / 1024);
  return {
      {"DisplayName", Type::text, facts.name, 0, false},
      {"DisplayVersion", Type::text, facts.version, 0, false},
      {"Publisher", Type::text, facts.publisher, 0, false},
      {"DisplayIcon", Type::text, program + ",0", 0, false},
      {"InstallLocation", Type::text, folder_of(facts.program_path), 0, false},
      {"UninstallString", Type::text, program + " --uninstall", 0, false},
      {"QuietUninstallString", Type::text, program + " --uninstall --quiet", 0, false},
      {"URLInfoAbout", Type::text, facts.about_url, 0, false},
      {"EstimatedSize", Type::number, {}, kib, false},
      {"NoModify", Type::number, {}, 1, false},
      {"NoRepair", Type::number, {}, 1, false},
      {"InstallDate", Type::text, facts.install_date, 0, true},
  };
}

UninstallEntryFacts installed_program_facts(std::string program_path, std::uint64_t size_bytes,
                                            std::string install_date, std::string about_url) {
  UninstallEntryFacts facts;
  facts.name = product_name;
  facts.program_path = std::move(program_path);
  facts.version = build_facts::version;
  facts.publisher = build_facts::publisher;
  facts.about_url = std::move(about_url);
  facts.size_bytes = size_bytes;
  facts.install_date = std::move(install_date);
  return facts;
}

// Year, month, day without separators: 2025, 3, 7 gives "20250307". The numbers are not checked
// for being a real date.
std::string install_date_text(int year, int month, int day) {
  return digits(year, 4) + digits(month, 2) + digits(day, 2);
}

}  // namespace zelk::product
