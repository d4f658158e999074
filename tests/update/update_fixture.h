#pragma once
// A program folder in a real temporary folder, a downloader that serves a made-up release from
// memory, and files whose renames can be made to fail.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/update/check_cycle.h"
#include "tests/support/temp_folder.h"
#include "tests/update/update_test_keys.h"

namespace zelk {

using Bytes = std::vector<unsigned char>;

inline Bytes read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& file, const Bytes& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes random_program(std::size_t size, bool mz = true) {
  Bytes bytes(size);
  randombytes_buf(bytes.data(), bytes.size());
  if (mz && size >= 2) {
    bytes[0] = 'M';
    bytes[1] = 'Z';
  } else if (size >= 1) {
    bytes[0] = 'N';
  }
  return bytes;
}

using TemporaryFolder = testing::TempFolder;

// The real files, with the n-th rename (1-based) or the reading of one file failing when asked.
class ScriptedFiles : public UpdateFiles {
 public:
  FileRead read(const std::filesystem::path& file, std::size_t max_size, std::size_t spare) override {
    if (file.filename() == failing_read) return {};
    return UpdateFiles::read(file, max_size, spare);
  }
  bool rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (++renames == failing_rename) return false;
    return UpdateFiles::rename(from, to);
  }
  int failing_rename = 0;
  int renames = 0;
  std::filesystem::path failing_read;
};

// Serves "/app.json" and "/ZelkVoice-app.exe" from memory, as download_to_file would: the target is
// deleted first; a failure leaves a partial file behind.
struct FakeServer {
  std::optional<std::string> manifest;
  std::optional<Bytes> program;
  std::vector<std::string> requests;

  bool download(const std::string& url, const std::filesystem::path& file) {
    requests.push_back(url);
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    const bool wants_manifest = url.find("/app.json?") != std::string::npos;
    if (wants_manifest && manifest) {
      write_bytes(file, Bytes(manifest->begin(), manifest->end()));
      return true;
    }
    if (!wants_manifest && program) {
      write_bytes(file, *program);
      return true;
    }
    write_bytes(file, {'p', 'a', 'r', 't'});
    return false;
  }
};

inline std::string manifest_json(const std::string& version, const std::string& sig) {
  return R"({"version":")" + version + R"(", "sig": ")" + sig + R"("})";
}

}  // namespace zelk
