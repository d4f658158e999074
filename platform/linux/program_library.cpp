#include "platform/linux/program_library.h"

#include <dlfcn.h>

#include <optional>

#include "platform/linux/program_files.h"

namespace zelk::platform {

ProgramSymbol load_program_library_symbol(const std::filesystem::path& program_path, const std::string& file_name,
                                          const char* symbol) {
  const std::optional<std::filesystem::path> file = find_program_file(program_path, file_name);
  if (!file) {
    return {nullptr, file_name + " is neither beside " + program_path.string() + " nor in ../lib/zelkvoice from there"};
  }
  // Lazy binding, as the loader treats a program's own libraries; local, so that nothing loaded
  // later binds to its symbols.
  void* library = dlopen(file->c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return {nullptr, why != nullptr ? std::string(why) : "cannot load " + file->string()};
  }
  const void* address = dlsym(library, symbol);
  if (address == nullptr) return {nullptr, file->string() + " has no " + symbol};
  return {address, {}};
}

}  // namespace zelk::platform
