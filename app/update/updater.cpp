#include "app/update/updater.h"

#include <thread>
#include <utility>

#include "app/core/build_config.h"
#include "app/core/folders.h"
#include "product/build_facts.h"
#include "app/update/check_cycle.h"
#include "platform/download.h"

namespace zelk {

void run_updater(EventLoopProxy proxy, std::string program_path, std::string service_origin) {
  // The build checks the key's form; a key that still does not decode can verify nothing.
  const std::optional<UpdatePublicKey> key = decode_public_key_hex(build_config::update_public_key_hex);
  if (!key) return;
  UpdateConfig config;
  config.origin = std::move(service_origin);
  config.public_key = *key;
  config.current_version = build_facts::version;

  UpdateEnvironment environment;
  environment.download = [](const std::string& url, const platform::Path& file) {
    return platform::download_to_file(url, file);
  };
  environment.files = system_update_files();
  environment.now = [] { return std::chrono::system_clock::now(); };
  environment.sleep = [](std::chrono::seconds duration) { std::this_thread::sleep_for(duration); };
  run_update_loop(config, environment, proxy, program_path);
}

void remove_leftover_old_program(std::string_view program_path) {
  const std::optional<platform::Path> folder = program_folder(program_path);
  if (!folder) return;
  const platform::Path program = path_from_utf8(program_path);
  const platform::Path old_program = *folder / update_old_program_file;
  const UpdateFiles files = system_update_files();
  // A program started as "ZelkVoice.old" (by hand, or from a copy) keeps its own file.
  if (program.filename() == update_old_program_file || files.same_file(program, old_program)) return;
  files.remove(old_program);
}

}  // namespace zelk
