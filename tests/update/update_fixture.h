#pragma once
// A program folder in a real temporary folder, a downloader that serves a made-up release from
// memory, and files whose renames can be made to fail.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/update/check_cycle.h"
#include "tests/support/fs_path.h"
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

// The real files, with a log of every operation that changes them ("rename ZelkVoice.exe
// ZelkVoice.old", file names only) and a list of operations that fail instead: each entry fails
// the first operation that matches it. `record()` hands out the operations bound to this object.
class ScriptedFiles {
 public:
  ScriptedFiles() = default;
  // The handed-out operations point at this object.
  ScriptedFiles(const ScriptedFiles&) = delete;
  ScriptedFiles& operator=(const ScriptedFiles&) = delete;

  UpdateFiles record() {
    UpdateFiles files = real_;
    files.read = [this](const platform::Path& file, std::size_t max_size, std::size_t spare) {
      if (fails("read " + name(file))) return FileRead{};
      After after_this{*this};
      return real_.read(file, max_size, spare);
    };
    files.remove = [this](const platform::Path& file) {
      const bool failed = fails("remove " + name(file));
      After after_this{*this};
      if (!failed) real_.remove(file);
    };
    files.write_new = [this](const platform::Path& file, const ByteBuffer& bytes) {
      if (fails("write " + name(file))) return NewFileWrite::failed;
      After after_this{*this};
      return real_.write_new(file, bytes);
    };
    files.rename = [this](const platform::Path& from, const platform::Path& to) {
      if (fails("rename " + name(from) + " " + name(to))) return false;
      return real_.rename(from, to);
    };
    files.sync_folder = [this](const platform::Path& folder) {
      if (fails("sync")) return false;
      return real_.sync_folder(folder);
    };
    return files;
  }

  std::vector<std::string> failing;
  std::vector<std::string> log;
  // Runs after each operation with its log entry, as another process could between our steps.
  std::function<void(const std::string& operation)> after;

 private:
  static std::string name(const platform::Path& file) { return platform::path_to_utf8(file.filename()); }
  bool fails(const std::string& operation) {
    log.push_back(operation);
    const auto match = std::find(failing.begin(), failing.end(), operation);
    if (match == failing.end()) return false;
    failing.erase(match);
    log.back() += " (fails)";
    return true;
  }
  // Called by each operation once it is done (or has failed).
  struct After {
    ScriptedFiles& files;
    ~After() {
      if (files.after) files.after(files.log.back());
    }
  };

  UpdateFiles real_ = system_update_files();
};

// Serves "/app.json" and "/ZelkVoice-app.exe" from memory, as download_to_file would: the target is
// deleted first; a failure leaves a partial file behind.
struct FakeServer {
  std::optional<std::string> manifest;
  std::optional<Bytes> program;
  std::vector<std::string> requests;

  bool download(const std::string& url, const platform::Path& app_file) {
    requests.push_back(url);
    const std::filesystem::path file = testing::fs_path(app_file);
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
