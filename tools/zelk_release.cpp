// zelk-release: makes the release key pair, signs a program for the self-updater, checks a signature.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/core/text.h"
#include "app/update/check_cycle.h"
#include "app/update/manifest.h"
#include "app/update/signature.h"
#include "app/update/sodium_start.h"
#include "app/update/update_files.h"
#include "platform/files.h"

namespace {

using zelk::FileRead;

// Runs one of four commands per call: main checks the name and the argument count, starts
// libsodium, then hands over to keygen, public_key, sign or verify, whose return value becomes the
// exit code. The commands share no state except through files: keygen writes the hex key that
// read_secret_key later loads for public_key and sign, and sign writes the manifest that verify
// reads. Helpers hand a problem back as text, and the command prints it through fail. sign and
// verify both load the program with read_program and end in zelk::verify_update, so a signature is
// judged the same way on both sides. Secret key bytes are wiped as soon as a successful command is
// done with them.
constexpr char help_text[] = R"(zelk-release: signs ZelkVoice programs for the self-updater.

Usage:
  zelk-release keygen SECRET_KEY_FILE
      Makes a new Ed25519 key pair. Writes the secret key (hex) to SECRET_KEY_FILE, which must not
      exist yet and is created readable by its owner only; prints the public key (64 hex digits).
  zelk-release public-key SECRET_KEY_FILE
      Prints the public key that belongs to a secret key file.
  zelk-release sign SECRET_KEY_FILE PROGRAM VERSION MANIFEST
      Signs PROGRAM's bytes followed by the text VERSION and writes the manifest JSON
      {"version": VERSION, "sig": 128 hex digits} to MANIFEST, replacing it at once as a whole. The
      program must be 100000 to 20000000 bytes long and begin with "MZ"; VERSION is three
      dot-separated numbers of at most 4294967295 each. MANIFEST must not be the key or the
      program, and an existing MANIFEST must be an update manifest.
  zelk-release verify PUBLIC_KEY_HEX PROGRAM MANIFEST [CURRENT_VERSION]
      Checks PROGRAM against MANIFEST exactly as the updater does. With CURRENT_VERSION (the
      version players run now) it also fails when the manifest's version is not newer, as the
      updater would not install it then. Exit code 0 when it would install.

How a release is made (from the source folder; scripts/make-release.sh --help says more):
  1. Once: build/linux/tools/zelk-release keygen ~/.config/zelkvoice-release/secret.key
     (cmake --preset linux && cmake --build --preset linux builds this tool there; mkdir -p
     ~/.config/zelkvoice-release first). Keep the secret key outside any repository (a backup on
     offline media). Put the printed public key into the default of ZELK_UPDATE_PUBLIC_KEY in
     CMakeLists.txt; every build carries it.
  2. Raise the app version above the one players run: project(ZelkVoice VERSION ...) in
     CMakeLists.txt, the one place it is written (the programs, the package and the updater's
     compare all take it from there), and add an entry for it at the top of
     packaging/linux/changelog.
  3. scripts/make-release.sh ~/.config/zelkvoice-release/secret.key --players-run 1.0.9
     builds the Windows programs afresh, signs the manifest with zelk-release sign, checks the
     release with zelk-release verify and scripts/check-release.sh, and writes build/release/:
     ZelkVoiceSetup.exe, ZelkVoice-app.exe, app.json, SHA256SUMS and winget/.
  4. On the service origin publish ZelkVoice-app.exe as /ZelkVoice-app.exe first, then app.json
     as /app.json, so no app reads a manifest whose program is not there yet. Running apps look
     within 6 hours and install it for their next start. Publish ZelkVoiceSetup.exe where
     ZELK_RELEASE_URL says, then the winget manifest.
)";

// Returns 1 so that a command can end with "return fail(...)". Exit code 2 is kept for calls with
// wrong arguments, see usage_error.
int fail(const std::string& message) {
  std::cerr << "zelk-release: " << message << "\n";
  return 1;
}

// Reads errno, so call it directly after the call that failed, before anything else can change the
// value.
std::string system_error_text() { return std::strerror(errno); }

// The folder a file would be made in ("." for a bare name); nothing when it does not exist.
std::optional<std::string> missing_folder(const std::string& file) {
  std::filesystem::path folder = std::filesystem::path(file).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  // The error_code overload does not throw. A folder that cannot be examined, or a path that is no
  // directory, also gives false and is reported as missing.
  if (std::filesystem::is_directory(folder, error)) return std::nullopt;
  return folder.string();
}


// What is wrong with a version text, in the words a release maker needs; nothing when it parses.
std::optional<std::string> version_problem(const std::string& version) {
  // The real parser decides. The code below runs only for text it refused and merely finds the
  // wording.
  if (zelk::parse_version(version)) return std::nullopt;
  std::size_t parts = 0;
  std::optional<std::string> too_large;
  // parts counts the dots passed, since the break at the last part skips the increment. "1.0" ends
  // with parts at 1, which means two numbers, hence the parts + 1 below.
  for (std::size_t start = 0;; ++parts) {
    const std::size_t dot = version.find('.', start);
    std::string part = version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    const std::string digits = part.substr(!part.empty() && part[0] == '+' ? 1 : 0);
    const bool number = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    // Empty parts end here too: "1..2" and "1.0." both give a part without digits.
    if (!number) return "version " + version + " must be three dot-separated numbers, e.g. 1.0.10";
    // Tests one number by itself by placing it in an otherwise valid version. For "1.4294967296.0"
    // the text "4294967296.0.0" is refused, so that part is remembered. Only the first such part
    // is kept, and it is reported only once the count of parts is known to be right.
    if (!too_large && !zelk::parse_version(digits + ".0.0")) too_large = part;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (parts + 1 != 3) return "version " + version + " must be three dot-separated numbers, e.g. 1.0.10";
  return "version " + version + ": the number " + too_large.value_or("") + " is larger than 4294967295";
}

std::string to_hex(const unsigned char* bytes, std::size_t size) {
  // sodium_bin2hex also writes a terminating NUL and needs room for it: 64 bytes take a buffer of
  // 129 characters. The pop_back below drops the NUL, leaving 128 digits.
  std::string text(2 * size + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, size);
  text.pop_back();
  return text;
}

// Fills key and returns true, or sets error and returns false; key is not to be used after false.
// On success the caller holds the secret and has to wipe it.
bool read_secret_key(const std::string& file, std::array<unsigned char, crypto_sign_SECRETKEYBYTES>& key,
                     std::string& error) {
  struct stat info {};
  // stat follows symbolic links, so the type and mode checked below are those of the key file
  // itself, not of a link to it.
  if (stat(file.c_str(), &info) != 0) {
    error = "cannot read " + file + ": " + system_error_text();
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    error = file + " is not a file";
    return false;
  }
  // Any group or other permission bit is enough to refuse: mode 0600 passes, 0640 does not.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    error = file + " may be read by others than its owner (chmod 600 it)";
    return false;
  }
  std::ifstream in(file);
  if (!in) {
    error = "cannot read " + file + ": " + system_error_text();
    return false;
  }
  std::string hex;
  in >> hex;
  std::size_t length = 0;
  // Without an ignore list or an end pointer, sodium_hex2bin fails on any character that is no hex
  // digit and on more digits than fit. Too few digits still decode, 126 of them to 63 bytes, which
  // is why length is compared as well. The newline keygen writes never gets here, because >> stops
  // at white space.
  if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != key.size()) {
    error = file + " holds no secret key";
    return false;
  }
  // sodium_memzero is used because a plain memset on a buffer that is not read again may be
  // optimized away.
  sodium_memzero(hex.data(), hex.size());
  return true;
}

// The public key is printed only after the secret key file has been written, synced and closed, so
// a printed key has its secret on disk.
int keygen(const std::string& file) {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  crypto_sign_keypair(public_key.data(), secret_key.data());
  // Created owner-only from the first byte on; an existing file is never overwritten.
  if (const std::optional<std::string> folder = missing_folder(file)) {
    return fail("cannot create " + file + ": the folder " + *folder + " does not exist");
  }
  // O_EXCL makes the existence check and the creation one step, so no other process can slip a
  // file in between.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
  if (fd < 0 && errno == EEXIST) return fail(file + " exists already; a key file is never overwritten");
  if (fd < 0) return fail("cannot create " + file + ": " + system_error_text());
  std::string text = to_hex(secret_key.data(), secret_key.size()) + "\n";
  // The mode given to open is reduced by the umask; fchmod sets exactly 0600 whatever the umask
  // is. A short write counts as a failure, and fsync brings late disk errors to light before
  // success is reported.
  const bool written = fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                       write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  // Both copies of the secret are wiped before the outcome is looked at, so the failure path below
  // leaves none behind either.
  sodium_memzero(text.data(), text.size());
  sodium_memzero(secret_key.data(), secret_key.size());
  // close comes first in the condition so that it runs even when writing failed. The incomplete
  // file is then removed; left in place, it would make the next keygen stop at O_EXCL.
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
  // libsodium's 64-byte Ed25519 secret key contains the public key, so it is copied out and
  // nothing is generated anew.
  crypto_sign_ed25519_sk_to_pk(key.data(), secret_key.data());
  sodium_memzero(secret_key.data(), secret_key.size());
  std::cout << to_hex(key.data(), key.size()) << "\n";
  return 0;
}

// The program as the updater reads it, with room for the version text.
bool read_program(const std::string& file, std::size_t spare, zelk::ByteBuffer& bytes, std::string& error) {
  FileRead read = zelk::system_update_files().read(file, zelk::largest_program, spare);
  if (read.status == FileRead::Status::failed) {
    error = "cannot read " + file;
    return false;
  }
  // The size is checked before the first two bytes are looked at, so an empty or tiny file never
  // reaches the indexing below.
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

// A manifest is small UTF-8 text with a "version" and a "sig" value.
bool is_manifest(const std::string& file) {
  const FileRead read = zelk::system_update_files().read(file, zelk::largest_manifest, 0);
  // A file that is too large or unreadable is no manifest either, so manifest_target_problem
  // refuses to replace it.
  if (read.status != FileRead::Status::ok) return false;
  const std::string text(read.bytes.begin(), read.bytes.end());
  return zelk::is_valid_utf8(text) && zelk::json_string_value(text, "version") && zelk::json_string_value(text, "sig");
}

// Why MANIFEST must not be written; nothing when it may.
std::optional<std::string> manifest_target_problem(const std::string& key_file, const std::string& program,
                                                   const std::string& manifest) {
  if (zelk::platform::same_file(manifest, key_file)) return manifest + " is the secret key file";
  if (zelk::platform::same_file(manifest, program)) return manifest + " is the program";
  if (const std::optional<std::string> folder = missing_folder(manifest)) {
    return "cannot write " + manifest + ": the folder " + *folder + " does not exist";
  }
  std::error_code error;
  // symlink_status looks at the link itself: a dangling link counts as existing. So does a path
  // whose status cannot be found out, because its type is then none, not not_found. Both go on to
  // is_manifest.
  const bool exists = std::filesystem::symlink_status(manifest, error).type() != std::filesystem::file_type::not_found;
  if (exists && !is_manifest(manifest)) return manifest + " exists and is no update manifest; it stays as it is";
  return std::nullopt;
}

int sign(const std::string& key_file, const std::string& program, const std::string& version,
         const std::string& manifest) {
  // The version and the target are checked before the key is read, so these refusals happen with
  // no secret in memory.
  if (const std::optional<std::string> problem = version_problem(version)) return fail(*problem);
  if (const std::optional<std::string> problem = manifest_target_problem(key_file, program, manifest)) {
    return fail("refused: " + *problem);
  }
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  std::string error;
  if (!read_secret_key(key_file, secret_key, error)) return fail(error);
  zelk::ByteBuffer bytes;
  if (!read_program(program, version.size(), bytes, error)) return fail(error);

  const std::size_t file_size = bytes.size();
  // The signed message is the program's bytes directly followed by the version text, with no
  // separator. This ties the signature to the version, so changing either one invalidates it.
  bytes.insert(bytes.end(), version.begin(), version.end());
  zelk::UpdateSignature signature{};
  crypto_sign_detached(signature.data(), nullptr, bytes.data(), bytes.size(), secret_key.data());
  zelk::UpdatePublicKey key{};
  crypto_sign_ed25519_sk_to_pk(key.data(), secret_key.data());
  sodium_memzero(secret_key.data(), secret_key.size());
  // Cuts the version off again, because verify_update takes the bytes and the version separately.
  bytes.resize(file_size);
  // Checks the fresh signature with the updater's own function before anything is written, so a
  // failure leaves the existing manifest untouched.
  if (!zelk::verify_update(bytes, version, signature, key)) return fail("the new signature does not verify");

  const std::string text =
      R"({"version": ")" + version + R"(", "sig": ")" + to_hex(signature.data(), signature.size()) + "\"}\n";
  // A reader (or a crash) sees the old manifest or the new one, never a part.
  if (!zelk::platform::write_file_atomically(manifest, text, zelk::platform::FileMode::data)) return fail("cannot write " + manifest);
  std::cout << "signed " << program << " as " << version << " for the public key " << to_hex(key.data(), key.size())
            << "\n";
  return 0;
}

int verify(const std::string& key_hex, const std::string& program, const std::string& manifest_file,
           const std::optional<std::string>& current_version) {
  const std::optional<zelk::UpdatePublicKey> key = zelk::decode_public_key_hex(key_hex);
  if (!key) return fail("the public key must be 64 hexadecimal digits");
  // Stays empty without CURRENT_VERSION, and the comparison with the manifest's version is then
  // skipped.
  std::optional<zelk::Version> current;
  if (current_version) {
    if (const std::optional<std::string> problem = version_problem(*current_version)) return fail(*problem);
    current = zelk::parse_version(*current_version);
  }
  const FileRead manifest = zelk::system_update_files().read(manifest_file, zelk::largest_manifest, 0);
  if (manifest.status != FileRead::Status::ok) return fail("cannot read " + manifest_file + " (at most 4096 bytes)");
  const std::string text(manifest.bytes.begin(), manifest.bytes.end());
  if (!zelk::is_valid_utf8(text)) return fail(manifest_file + " is not UTF-8");
  // The result is a string_view and owns no characters, so text must stay alive and unchanged
  // while version and sig are in use.
  const std::optional<std::string_view> version = zelk::json_string_value(text, "version");
  if (!version || !zelk::parse_version(*version)) return fail(manifest_file + " has no valid \"version\"");
  // Dereferencing the second parse is sound because the line above has already returned for text
  // that does not parse.
  if (current && !zelk::is_newer(*zelk::parse_version(*version), *current)) {
    return fail("the manifest's version " + std::string(*version) + " is not newer than " + *current_version +
                ": the updater would not install it");
  }
  const std::optional<std::string_view> sig = zelk::json_string_value(text, "sig");
  // A missing "sig" and one that does not decode both end up as nullopt and share one message.
  const std::optional<zelk::UpdateSignature> signature = sig ? zelk::decode_signature(*sig) : std::nullopt;
  if (!signature) return fail(manifest_file + " has no valid \"sig\"");
  zelk::ByteBuffer bytes;
  std::string error;
  if (!read_program(program, version->size(), bytes, error)) return fail(error);
  if (!zelk::verify_update(bytes, *version, *signature, *key)) return fail("the signature does not match");
  std::cout << "OK: " << program << " is signed as " << *version << "\n";
  return 0;
}

// The one usage line of each command.
const char* usage_of(const std::string& command) {
  if (command == "keygen") return "keygen SECRET_KEY_FILE";
  if (command == "public-key") return "public-key SECRET_KEY_FILE";
  if (command == "sign") return "sign SECRET_KEY_FILE PROGRAM VERSION MANIFEST";
  if (command == "verify") return "verify PUBLIC_KEY_HEX PROGRAM MANIFEST [CURRENT_VERSION]";
  // Tells main that the command is unknown.
  return nullptr;
}

// Exit code 2 lets a script tell a wrong call from a command that ran and failed, which gives 1.
int usage_error(const std::string& message) {
  std::cerr << "zelk-release: " << message << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << help_text;
    // Running without arguments prints the same help but counts as a wrong call.
    return args.empty() ? 2 : 0;
  }
  const std::string& command = args[0];
  const char* usage = usage_of(command);
  if (usage == nullptr) return usage_error("unknown command " + command + " (zelk-release --help lists them)");
  const std::size_t given = args.size() - 1;
  // keygen and public-key share the last case, one argument. The command functions index args
  // without checks and rely on this count.
  const bool count_ok = command == "sign" ? given == 4 : command == "verify" ? given == 3 || given == 4 : given == 1;
  if (!count_ok) return usage_error("usage: zelk-release " + std::string(usage));
  // Has to come before the commands, which all use libsodium; help and usage errors work without
  // it.
  if (!zelk::ensure_sodium()) return fail("libsodium cannot start");
  if (command == "keygen") return keygen(args[1]);
  if (command == "public-key") return public_key(args[1]);
  if (command == "sign") return sign(args[1], args[2], args[3], args[4]);
  // Reached only for verify, since usage_of has turned away unknown names. A new command needs its
  // line in usage_of, its count above and its own branch here, or it would run as verify.
  return verify(args[1], args[2], args[3], given == 4 ? std::optional<std::string>(args[4]) : std::nullopt);
}
