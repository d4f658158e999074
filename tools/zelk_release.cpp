// zelk-release: makes the release key pair, signs a program for the self-updater, checks a signature.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/core/text.h"
#include "app/update/check_cycle.h"
#include "app/update/manifest.h"
#include "app/update/signature.h"
#include "app/update/update_files.h"

namespace {

using zelk::FileRead;

constexpr char help_text[] = R"(zelk-release: signs ZelkVoice programs for the self-updater.

Usage:
  zelk-release keygen SECRET_KEY_FILE
      Makes a new Ed25519 key pair. Writes the secret key (hex) to SECRET_KEY_FILE, which must not
      exist yet and is created readable by its owner only; prints the public key (64 hex digits).
  zelk-release public-key SECRET_KEY_FILE
      Prints the public key that belongs to a secret key file.
  zelk-release sign SECRET_KEY_FILE PROGRAM VERSION MANIFEST
      Signs PROGRAM's bytes followed by the text VERSION and writes the manifest JSON
      {"version": VERSION, "sig": 128 hex digits} to MANIFEST. The program must be 100000 to
      20000000 bytes long and begin with "MZ"; VERSION is three dot-separated numbers.
  zelk-release verify PUBLIC_KEY_HEX PROGRAM MANIFEST
      Checks PROGRAM against MANIFEST exactly as the updater does. Exit code 0 when it would install.

How a release is made:
  1. Once: zelk-release keygen ~/.config/zelkvoice-release/secret.key
     Keep the secret key outside any repository (a backup on offline media). Put the printed public
     key into the default of ZELK_UPDATE_PUBLIC_KEY in CMakeLists.txt; every build carries it.
  2. Raise the app version (project() in CMakeLists.txt and app/core/version.h) above the one
     players run, and build: cmake --preset windows && cmake --build --preset windows
  3. zelk-release sign ~/.config/zelkvoice-release/secret.key build/windows/ZelkVoice.exe 1.0.10 app.json
  4. zelk-release verify PUBLIC_KEY_HEX build/windows/ZelkVoice.exe app.json
  5. On the service origin publish the program as /ZelkVoice-app.exe first, then the manifest as
     /app.json, so no app reads a manifest whose program is not there yet. Running apps look
     within 6 hours and install it for their next start.
)";

int fail(const std::string& message) {
  std::cerr << "zelk-release: " << message << "\n";
  return 1;
}

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  std::string text(2 * size + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, size);
  text.pop_back();
  return text;
}

bool read_secret_key(const std::string& file, std::array<unsigned char, crypto_sign_SECRETKEYBYTES>& key,
                     std::string& error) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) {
    error = "cannot read " + file;
    return false;
  }
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = file + " may be read by others than its owner (chmod 600 it)";
    return false;
  }
  std::ifstream in(file);
  std::string hex;
  in >> hex;
  std::size_t length = 0;
  if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != key.size()) {
    error = file + " holds no secret key";
    return false;
  }
  sodium_memzero(hex.data(), hex.size());
  return true;
}

int keygen(const std::string& file) {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  crypto_sign_keypair(public_key.data(), secret_key.data());
  // Created owner-only from the first byte on; an existing file is never overwritten.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
  if (fd < 0) return fail("cannot create " + file + " (does it exist already?)");
  std::string text = to_hex(secret_key.data(), secret_key.size()) + "\n";
  const bool written = fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                       write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  sodium_memzero(text.data(), text.size());
  sodium_memzero(secret_key.data(), secret_key.size());
  if (close(fd) != 0 || !written) {
    unlink(file.c_str());
    return fail("cannot write " + file);
  }
  std::cout << to_hex(public_key.data(), public_key.size()) << "\n";
  return 0;
}

int public_key(const std::string& file) {
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::string error;
  if (!read_secret_key(file, secret_key, error)) return fail(error);
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
  crypto_sign_ed25519_sk_to_pk(key.data(), secret_key.data());
  sodium_memzero(secret_key.data(), secret_key.size());
  std::cout << to_hex(key.data(), key.size()) << "\n";
  return 0;
}

// The program as the updater reads it, with room for the version text.
bool read_program(const std::string& file, std::size_t spare, zelk::ByteBuffer& bytes, std::string& error) {
  FileRead read = zelk::UpdateFiles().read(file, zelk::largest_program, spare);
  if (read.status == FileRead::Status::failed) {
    error = "cannot read " + file;
    return false;
  }
  if (read.status == FileRead::Status::too_large || read.bytes.size() < zelk::smallest_program) {
    error = file + " is not 100000 to 20000000 bytes long";
    return false;
  }
  if (read.bytes[0] != 'M' || read.bytes[1] != 'Z') {
    error = file + " does not begin with \"MZ\"";
    return false;
  }
  bytes = std::move(read.bytes);
  return true;
}

int sign(const std::string& key_file, const std::string& program, const std::string& version,
         const std::string& manifest) {
  if (!zelk::parse_version(version)) return fail("version must be three dot-separated numbers, e.g. 1.0.10");
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::string error;
  if (!read_secret_key(key_file, secret_key, error)) return fail(error);
  zelk::ByteBuffer bytes;
  if (!read_program(program, version.size(), bytes, error)) return fail(error);

  const std::size_t file_size = bytes.size();
  bytes.insert(bytes.end(), version.begin(), version.end());
  zelk::UpdateSignature signature{};
  crypto_sign_detached(signature.data(), nullptr, bytes.data(), bytes.size(), secret_key.data());
  zelk::UpdatePublicKey key{};
  crypto_sign_ed25519_sk_to_pk(key.data(), secret_key.data());
  sodium_memzero(secret_key.data(), secret_key.size());
  bytes.resize(file_size);
  if (!zelk::verify_update(bytes, version, signature, key)) return fail("the new signature does not verify");

  std::ofstream out(manifest, std::ios::binary | std::ios::trunc);
  out << R"({"version": ")" << version << R"(", "sig": ")" << to_hex(signature.data(), signature.size()) << "\"}\n";
  out.close();
  if (!out) return fail("cannot write " + manifest);
  std::cout << "signed " << program << " as " << version << " for the public key " << to_hex(key.data(), key.size())
            << "\n";
  return 0;
}

int verify(const std::string& key_hex, const std::string& program, const std::string& manifest_file) {
  const std::optional<zelk::UpdatePublicKey> key = zelk::decode_public_key_hex(key_hex);
  if (!key) return fail("the public key must be 64 hexadecimal digits");
  const FileRead manifest = zelk::UpdateFiles().read(manifest_file, zelk::largest_manifest, 0);
  if (manifest.status != FileRead::Status::ok) return fail("cannot read " + manifest_file + " (at most 4096 bytes)");
  const std::string text(manifest.bytes.begin(), manifest.bytes.end());
  if (!zelk::is_valid_utf8(text)) return fail(manifest_file + " is not UTF-8");
  const std::optional<std::string_view> version = zelk::json_string_value(text, "version");
  if (!version || !zelk::parse_version(*version)) return fail(manifest_file + " has no valid \"version\"");
  const std::optional<std::string_view> sig = zelk::json_string_value(text, "sig");
  const std::optional<zelk::UpdateSignature> signature = sig ? zelk::decode_signature(*sig) : std::nullopt;
  if (!signature) return fail(manifest_file + " has no valid \"sig\"");
  zelk::ByteBuffer bytes;
  std::string error;
  if (!read_program(program, version->size(), bytes, error)) return fail(error);
  if (!zelk::verify_update(bytes, *version, *signature, *key)) return fail("the signature does not match");
  std::cout << "OK: " << program << " is signed as " << *version << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << help_text;
    return args.empty() ? 2 : 0;
  }
  if (!zelk::ensure_sodium()) return fail("libsodium cannot start");
  const std::string& command = args[0];
  if (command == "keygen" && args.size() == 2) return keygen(args[1]);
  if (command == "public-key" && args.size() == 2) return public_key(args[1]);
  if (command == "sign" && args.size() == 5) return sign(args[1], args[2], args[3], args[4]);
  if (command == "verify" && args.size() == 4) return verify(args[1], args[2], args[3]);
  std::cerr << help_text;
  return 2;
}
