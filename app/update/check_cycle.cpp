#include "app/update/check_cycle.h"

#include "app/core/folders.h"
#include "app/core/text.h"
#include "app/update/signature.h"

namespace zelk {
namespace {

bool begins_with_mz(const ByteBuffer& bytes) { return bytes.size() >= 2 && bytes[0] == 'M' && bytes[1] == 'Z'; }

// A program named like one of the cycle's own files would delete or overwrite itself.
bool is_work_file(const UpdateFiles& files, const platform::Path& program, const platform::Path& folder) {
  for (const char* name : {update_manifest_file, update_new_program_file, update_old_program_file}) {
    if (program.filename() == name || files.same_file(program, folder / name)) return true;
  }
  return false;
}

// Moves the old program aside and the new one in; on a failure the program path gets a program back.
CycleResult swap_in(const UpdateFiles& files, const platform::Path& folder, const platform::Path& program,
                    const ByteBuffer& verified) {
  const platform::Path new_program = folder / update_new_program_file;
  const platform::Path old_program = folder / update_old_program_file;
  files.remove(old_program);
  if (!files.rename(program, old_program)) return CycleResult::rename_away_failed;
  CycleResult result = CycleResult::installed;
  if (!files.rename(new_program, program)) {
    result = CycleResult::rename_in_failed;
    // The way back failed too: the verified bytes are a program as good as any to leave there.
    if (!files.rename(old_program, program)) {
      if (files.write_new(program, verified) != NewFileWrite::written) return CycleResult::program_path_empty;
      files.remove(new_program);
      result = CycleResult::installed;
    }
  }
  // Best effort: the renames are done either way.
  (void)files.sync_folder(folder);
  return result;
}

}  // namespace

std::optional<std::uint64_t> seconds_since_1970(std::chrono::system_clock::time_point now) {
  const auto since = now.time_since_epoch();
  if (since < std::chrono::system_clock::duration::zero()) return std::nullopt;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

CycleOutcome run_check_cycle(const UpdateConfig& config, const UpdateEnvironment& environment,
                             std::string_view program_path) {
  const UpdateFiles& files = environment.files;
  const std::optional<platform::Path> folder = program_folder(program_path);
  if (!folder) return {CycleResult::no_program_folder, {}};
  const platform::Path program = path_from_utf8(program_path);
  if (is_work_file(files, program, *folder)) return {CycleResult::program_is_work_file, {}};
  const std::optional<std::uint64_t> seconds = seconds_since_1970(environment.now());
  if (!seconds) return {CycleResult::clock_before_1970, {}};

  const platform::Path manifest_file = *folder / update_manifest_file;
  if (!environment.download(manifest_url(config.origin, *seconds), manifest_file)) {
    return {CycleResult::manifest_download_failed, {}};
  }
  const FileRead manifest = files.read(manifest_file, largest_manifest, 0);
  if (manifest.status == FileRead::Status::failed) return {CycleResult::manifest_unreadable, {}};
  const std::string text(manifest.bytes.begin(), manifest.bytes.end());
  // Oversized manifests are dropped unread; anything else that cannot be read stays until the next download.
  if (manifest.status == FileRead::Status::ok && !is_valid_utf8(text)) return {CycleResult::manifest_unreadable, {}};
  files.remove(manifest_file);
  if (manifest.status == FileRead::Status::too_large) return {CycleResult::manifest_too_large, {}};

  const std::optional<std::string_view> version_value = json_string_value(text, "version");
  if (!version_value) return {CycleResult::no_version, {}};
  const std::string version(*version_value);
  const std::optional<Version> remote = parse_version(version);
  const std::optional<Version> current = parse_version(config.current_version);
  if (!remote || !current) return {CycleResult::bad_version, version};
  if (!is_newer(*remote, *current)) return {CycleResult::not_newer, version};

  const std::optional<std::string_view> signature_text = json_string_value(text, "sig");
  if (!signature_text) return {CycleResult::bad_signature_text, version};
  const std::optional<UpdateSignature> signature = decode_signature(*signature_text);
  if (!signature) return {CycleResult::bad_signature_text, version};

  const platform::Path new_program = *folder / update_new_program_file;
  if (!environment.download(download_url(config.origin, version), new_program)) {
    return {CycleResult::program_download_failed, version};
  }
  // Room for the version text, so the signed message is built in this one buffer.
  FileRead download = files.read(new_program, largest_program, version.size());
  if (download.status == FileRead::Status::failed) return {CycleResult::program_unreadable, version};
  // What is checked is what was read; the file itself may change from now on, so it goes.
  files.remove(new_program);
  if (download.status == FileRead::Status::too_large || download.bytes.size() < smallest_program ||
      !begins_with_mz(download.bytes)) {
    return {CycleResult::program_rejected, version};
  }
  if (!verify_update(download.bytes, version, *signature, config.public_key)) {
    return {CycleResult::signature_invalid, version};
  }
  // Made anew and exclusively, so nobody else holds it open or swapped it in before us.
  if (files.write_new(new_program, download.bytes) != NewFileWrite::written) {
    return {CycleResult::new_program_unwritten, version};
  }
  return {swap_in(files, *folder, program, download.bytes), version};
}

void run_update_loop(const UpdateConfig& config, const UpdateEnvironment& environment, const EventLoopProxy& proxy,
                     std::string_view program_path) {
  environment.sleep(config.first_delay);
  for (;;) {
    const CycleOutcome outcome = run_check_cycle(config, environment, program_path);
    if (outcome.result == CycleResult::installed) {
      proxy.send(AppEvent::Updated{outcome.version});
      return;
    }
    environment.sleep(config.pause);
  }
}

}  // namespace zelk
