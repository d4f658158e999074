#pragma once
// One update check cycle as a step over injected OS calls, and the loop that repeats it.
#include <chrono>
#include <cstdint>
#include "platform/path.h"
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/event_queue.h"
#include "app/update/manifest.h"
#include "app/update/update_files.h"

namespace zelk {

inline constexpr char update_manifest_file[] = "update.json";
inline constexpr char update_new_program_file[] = "ZelkVoice.new";
inline constexpr char update_old_program_file[] = "ZelkVoice.old";
inline constexpr std::size_t largest_manifest = 4096;
inline constexpr std::size_t smallest_program = 100000;
inline constexpr std::size_t largest_program = 20000000;

struct UpdateConfig {
  std::string origin;  // service origin, no final "/"
  UpdatePublicKey public_key{};
  std::string current_version;
  std::chrono::seconds first_delay{20};
  std::chrono::seconds pause{21600};
};

struct UpdateEnvironment {
  // Deletes the file, then downloads the URL into it; true on success only.
  std::function<bool(const std::string& url, const platform::Path& file)> download;
  UpdateFiles files;
  std::function<std::chrono::system_clock::time_point()> now;
  std::function<void(std::chrono::seconds)> sleep;
};

// Why a cycle ended, in the order of the cycle's steps; every value but `installed` means: try again
// after the pause.
enum class CycleResult {
  no_program_folder,
  program_is_work_file,  // the program itself is named like "ZelkVoice.new", "ZelkVoice.old" or "update.json"
  clock_before_1970,
  manifest_download_failed,
  manifest_unreadable,
  manifest_too_large,
  no_version,
  bad_version,
  not_newer,
  bad_signature_text,
  program_download_failed,
  program_unreadable,
  program_rejected,  // size or "MZ"
  signature_invalid,
  new_program_unwritten,  // the verified bytes could not be written into a new "ZelkVoice.new"
  rename_away_failed,
  rename_in_failed,    // the old program was moved back
  program_path_empty,  // moving in, moving back and writing in place all failed
  installed,
};

struct CycleOutcome {
  CycleResult result;
  std::string version;  // the manifest's version text once it is known
};

// Whole seconds since 1970-01-01 00:00:00 UTC, rounded down; nothing before that moment.
std::optional<std::uint64_t> seconds_since_1970(std::chrono::system_clock::time_point now);

// One cycle in the program's folder. Only the bytes that were verified are installed: the download is
// deleted once read and those bytes are written into a "ZelkVoice.new" made anew, flushed to the disk,
// then swapped in. The program path is left holding the old or the new program unless three
// operations in a row fail (`program_path_empty`).
CycleOutcome run_check_cycle(const UpdateConfig& config, const UpdateEnvironment& environment,
                             std::string_view program_path);

// The updater thread's body: the first delay, then cycles with a pause after each that installed
// nothing. After an install it posts AppEvent::Updated once (the result is not looked at) and returns.
void run_update_loop(const UpdateConfig& config, const UpdateEnvironment& environment, const EventLoopProxy& proxy,
                     std::string_view program_path);

}  // namespace zelk
