#pragma once
// Helpers of the Windows tests under Wine: the recording stand-in program and its record.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/core/text.h"

namespace zelk::testing {

// The folder of the running test program, where the stand-in "powershell.exe" is built.
inline std::filesystem::path test_program_folder() {
  wchar_t buffer[32768];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 32768);
  return std::filesystem::path(std::wstring(buffer, length)).parent_path();
}

inline void set_record_file(const std::filesystem::path& file) {
  SetEnvironmentVariableW(L"ZELK_RECORD_FILE", file.c_str());
}

// The command line the stand-in recorded, once it has written it (Wine starts processes slowly).
inline std::optional<std::string> wait_for_record(const std::filesystem::path& file, int tries = 600) {
  for (int i = 0; i < tries; ++i) {
    if (std::filesystem::exists(file)) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      const std::string raw = bytes.str();
      return utf16_to_utf8(std::u16string(reinterpret_cast<const char16_t*>(raw.data()), raw.size() / 2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

}  // namespace zelk::testing
