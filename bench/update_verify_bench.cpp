// One update cycle over a prepared release on disk, for measuring the updater's peak memory and time:
// the "download" hard-links the prepared files into place, so what remains is exactly the cycle's own
// work (read the manifest, read the program, verify, swap).
//   update_verify_bench PUBLIC_KEY_HEX PROGRAM MANIFEST WORK_FOLDER
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/folders.h"
#include "app/update/check_cycle.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 5) {
    std::fprintf(stderr, "usage: update_verify_bench PUBLIC_KEY_HEX PROGRAM MANIFEST WORK_FOLDER\n");
    return 2;
  }
  const std::optional<zelk::UpdatePublicKey> key = zelk::decode_public_key_hex(argv[1]);
  if (!key) return 2;
  const fs::path program = argv[2], manifest = argv[3], work = argv[4];
  fs::create_directories(work);
  const fs::path program_path = work / "ZelkVoice.exe";
  std::ofstream(program_path, std::ios::binary) << "MZ old program";

  zelk::UpdateConfig config;
  config.origin = "http://bench.invalid";
  config.public_key = *key;
  config.current_version = "1.0.9";
  zelk::UpdateEnvironment environment;
  environment.download = [&](const std::string& url, const fs::path& target) {
    std::error_code error;
    fs::remove(target, error);
    const bool wants_manifest = url.find("/app.json?") != std::string::npos;
    fs::create_hard_link(wants_manifest ? manifest : program, target, error);
    if (error) fs::copy_file(wants_manifest ? manifest : program, target, error);
    return !error;
  };
  environment.files = zelk::system_update_files();
  environment.now = [] { return std::chrono::system_clock::now(); };
  environment.sleep = [](std::chrono::seconds) {};

  const auto start = std::chrono::steady_clock::now();
  const zelk::CycleOutcome outcome = zelk::run_check_cycle(config, environment, zelk::path_to_utf8(program_path));
  const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
  std::printf("cycle %s in %.1f ms\n", outcome.result == zelk::CycleResult::installed ? "installed" : "gave up",
              elapsed.count());
  return outcome.result == zelk::CycleResult::installed ? 0 : 1;
}
