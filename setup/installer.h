#pragma once
// What the installer does, with its file and process operations passed in. Paths are UTF-8 text
// as the OS spells them (see platform/path.h for why not std::filesystem).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::setup {

inline constexpr char program_file_name[] = "ZelkVoice.exe";
inline constexpr char loader_file_name[] = "WebView2Loader.dll";
inline constexpr char message_caption[] = "ZelkVoice";
inline constexpr char setup_failed_message[] =
    "ZelkVoice konnte nicht eingerichtet werden. Ist ZelkVoice gerade ge\u00f6ffnet? Dann bitte schlie\u00dfen und "
    "nochmal versuchen.";
inline constexpr char start_failed_message[] = "ZelkVoice konnte nicht gestartet werden.";

struct InstallerPayloads {
  std::string_view loader;
  std::string_view program;
};

struct InstallerSystem {
  std::function<void(const std::string& folder)> create_folders;
  std::function<std::optional<std::string>(const std::string& path)> final_path;
  std::function<bool(const std::string& path, std::string_view bytes)> write_if_different;
  std::function<bool(const std::string& path)> exists;
  std::function<bool(const std::string& program, const std::vector<std::string>& arguments)> start;
  std::function<void(const std::string& text)> show_error;
  // The installed-apps entry for the program file, whose folder's program files take
  // `size_bytes`; empty where there is none (the entry is best effort, like the app's own write).
  std::function<void(const std::string& program_file, std::uint64_t size_bytes)> write_uninstall_entry;
};

enum class InstallerOutcome { same_file, setup_failed, started, start_failed };

// `folder`, the OS's separator unless it ends in one, and `name`.
std::string join_path(std::string_view folder, std::string_view name);

// The data folder as the app finds it: "LOCALAPPDATA" when it names an absolute folder (set but
// empty or relative counts as unset), else the temporary folder; joined with "Zelk". Nothing
// when neither is there.
std::optional<std::string> installer_target_folder(const std::optional<std::string>& local_app_data,
                                                   const std::optional<std::string>& temp_folder);

// Both resolved and equal component by component (either separator; repeated ones count once).
// Unresolved (nothing) is never the same file.
bool is_same_file(const std::optional<std::string>& a, const std::optional<std::string>& b);

// The setup-failed message unless both files are in place.
std::optional<std::string> setup_error(bool program_ok, bool loader_ok);

// The installer's arguments (its own name first, as the command line was split) without its name.
std::vector<std::string> handed_on_arguments(const std::vector<std::string>& installer_arguments);

// One run: guard, loader, program, the installed-apps entry, then start or one of the two messages. `target_folder` is the
// data folder; without one nothing can be set up.
InstallerOutcome run_installer(const std::optional<std::string>& target_folder, const std::string& installer_path,
                               const std::vector<std::string>& installer_arguments, const InstallerPayloads& payloads,
                               const InstallerSystem& system);

}  // namespace zelk::setup
