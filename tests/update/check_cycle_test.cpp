/*
 * Runs one update check, and the loop around it, against a fake server, file operations that can
 * be told to fail, and a clock and sleep the tests control. A test fills a Release, publish()
 * signs it and puts it on the server, and cycle() then runs the check on the program in a
 * temporary folder. publish() has to come first, since it also hands over the list of failing
 * operations. The table covers single cycles; the tests after it cover the order of steps, early
 * refusals and the loop.
 */
#include "app/update/check_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "app/core/folders.h"
#include "tests/update/update_fixture.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using std::chrono::system_clock;

constexpr char origin[] = "http://127.0.0.1:8123";

// What one release on the fake server looks like; each table row changes one thing.
struct Release {
  std::string version = "1.2.0";
  std::optional<std::string> signed_version;  // the text that was signed, when not `version`
  std::size_t program_size = 150000;
  bool mz = true;
  bool other_key = false;
  std::function<void(std::string& sig)> edit_sig;
  std::function<void(std::string& manifest)> edit_manifest;
  std::size_t pad_manifest_to = 0;
  bool manifest_download_fails = false;
  bool program_download_fails = false;
  std::vector<std::string> failing;  // file operations that fail, as ScriptedFiles logs them
  bool leftover_old = false;
};

// The defaults stand for a cycle that keeps the old program and leaves no work file, so
// {CycleResult::bad_version} is a whole expectation and other rows write only up to the last field
// that differs.
struct Expected {
  CycleResult result;
  bool program_replaced = false;
  // Expected to stay when the manifest could not be downloaded or read; from the size check on, it
  // is gone.
  bool update_json = false;
  // Stays when its download, reading or removal fails, or when a rename failure ends the swap
  // without an install. A program refused for its bytes or its signature is expected to be
  // deleted.
  bool new_file = false;
  bool old_file = false;
  bool program_missing = false;  // nothing at the program path
};

struct Row {
  const char* name;
  std::function<void(Release&)> change;
  Expected expected;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class CheckCycle : public ::testing::Test {
 protected:
  CheckCycle() : key_(make_test_key_pair()) {
    program_path_ = folder_.path() / "ZelkVoice.exe";
    old_program_ = random_program(120000);
    write_bytes(program_path_, old_program_);
    config_.origin = origin;
    config_.public_key = key_.public_key;
    config_.current_version = "1.0.9";
    // The callbacks read the fixture's members when they are called, so a test can change now_ or
    // server_ after construction and the next cycle sees it.
    environment_.download = [this](const std::string& url, const platform::Path& file) {
      return server_.download(url, file);
    };
    environment_.files = files_.record();
    environment_.now = [this] { return now_; };
    environment_.sleep = [this](seconds duration) { sleeps_.push_back(duration); };
  }

  // Puts the release on the server; returns the program bytes it serves.
  Bytes publish(const Release& release) {
    Bytes program = random_program(release.program_size, release.mz);
    // A fresh pair signs while config_ keeps the public key of key_, so the signature is well
    // formed but belongs to a key the cycle does not know.
    const TestKeyPair signer = release.other_key ? make_test_key_pair() : key_;
    // The signature covers the program bytes and the version text together. With version 1.2.0 and
    // signed_version 1.2.1 the manifest offers the first while the signature vouches for the
    // second.
    std::string sig = signature_hex(
        sign_test_message(signer, signed_message(program, release.signed_version.value_or(release.version))));
    if (release.edit_sig) release.edit_sig(sig);
    std::string manifest = manifest_json(release.version, sig);
    if (release.edit_manifest) release.edit_manifest(manifest);
    // Spaces go in just before the manifest's last character, which stays last while the length
    // becomes exact: a manifest of 100 bytes padded to 4096 gets 3996 spaces. This runs after
    // edit_manifest, so the final size is the one the row asks for.
    if (release.pad_manifest_to > manifest.size())
      manifest.insert(manifest.size() - 1, release.pad_manifest_to - manifest.size(), ' ');
    if (!release.manifest_download_fails) server_.manifest = manifest;
    if (!release.program_download_fails) server_.program = program;
    files_.failing = release.failing;
    if (release.leftover_old) write_bytes(folder_.path() / "ZelkVoice.old", {'o', 'l', 'd'});
    return program;
  }

  CycleOutcome cycle() { return run_check_cycle(config_, environment_, path_to_utf8(program_path_)); }
  bool exists(const char* name) const { return fs::exists(folder_.path() / name); }

  TemporaryFolder folder_;
  TestKeyPair key_;
  fs::path program_path_;
  Bytes old_program_;
  FakeServer server_;
  ScriptedFiles files_;
  UpdateConfig config_;
  UpdateEnvironment environment_;
  // The 900 milliseconds make rounding visible: the request must carry t=1766190000, and rounding
  // to the nearest second would give 1766190001.
  system_clock::time_point now_ = system_clock::time_point(seconds(1766190000)) + std::chrono::milliseconds(900);
  std::vector<seconds> sleeps_;
};

// Forces the signature text to a length, cutting the end or adding '0'. A 64-byte signature has
// 128 hex digits, so 127 loses one digit and 129 gains one that is itself valid hex, which leaves
// the length as the only thing wrong.
const auto cut_sig = [](std::size_t size) { return [size](std::string& sig) { sig.resize(size, '0'); }; };

const Row rows[] = {
    {"a newer signed release is installed", [](Release&) {}, {CycleResult::installed, true, false, false, true}},
    {"a leftover old program is replaced",
     [](Release& r) { r.leftover_old = true; },
     {CycleResult::installed, true, false, false, true}},
    {"manifest download fails",
     [](Release& r) { r.manifest_download_fails = true; },
     {CycleResult::manifest_download_failed, false, true}},
    {"manifest is not UTF-8",
     [](Release& r) { r.edit_manifest = [](std::string& m) { m += "\xFF"; }; },
     {CycleResult::manifest_unreadable, false, true}},
    {"manifest cannot be read",
     [](Release& r) { r.failing = {"read update.json"}; },
     {CycleResult::manifest_unreadable, false, true}},
    {"manifest of 4097 bytes", [](Release& r) { r.pad_manifest_to = 4097; }, {CycleResult::manifest_too_large}},
    {"manifest of 4096 bytes",
     [](Release& r) { r.pad_manifest_to = 4096; },
     {CycleResult::installed, true, false, false, true}},
    {"no version",
     [](Release& r) { r.edit_manifest = [](std::string& m) { m.replace(m.find("version"), 7, "versio_"); }; },
     {CycleResult::no_version}},
    {"version of two parts", [](Release& r) { r.version = "1.1"; }, {CycleResult::bad_version}},
    {"version of four parts", [](Release& r) { r.version = "1.0.9.1"; }, {CycleResult::bad_version}},
    {"same version", [](Release& r) { r.version = "1.0.9"; }, {CycleResult::not_newer}},
    {"older version", [](Release& r) { r.version = "1.0.8"; }, {CycleResult::not_newer}},
    {"1.0.10 is newer than 1.0.9",
     [](Release& r) { r.version = "1.0.10"; },
     {CycleResult::installed, true, false, false, true}},
    {"01.0.10 is used as written",
     [](Release& r) { r.version = "01.0.10"; },
     {CycleResult::installed, true, false, false, true}},
    {"no sig",
     [](Release& r) { r.edit_manifest = [](std::string& m) { m.replace(m.find("sig"), 3, "sag"); }; },
     {CycleResult::bad_signature_text}},
    {"sig of 127 characters", [](Release& r) { r.edit_sig = cut_sig(127); }, {CycleResult::bad_signature_text}},
    {"sig of 129 characters", [](Release& r) { r.edit_sig = cut_sig(129); }, {CycleResult::bad_signature_text}},
    {"sig not hexadecimal",
     [](Release& r) { r.edit_sig = [](std::string& s) { s[77] = 'x'; }; },
     {CycleResult::bad_signature_text}},
    {"sig in upper case",
     [](Release& r) { r.edit_sig = [](std::string& s) { std::transform(s.begin(), s.end(), s.begin(), ::toupper); }; },
     {CycleResult::installed, true, false, false, true}},
    {"program download fails",
     [](Release& r) { r.program_download_fails = true; },
     {CycleResult::program_download_failed, false, false, true}},
    {"program cannot be read",
     [](Release& r) { r.failing = {"read ZelkVoice.new"}; },
     {CycleResult::program_unreadable, false, false, true}},
    {"program of 99999 bytes", [](Release& r) { r.program_size = 99999; }, {CycleResult::program_rejected}},
    {"program of 100000 bytes",
     [](Release& r) { r.program_size = 100000; },
     {CycleResult::installed, true, false, false, true}},
    {"program of 20000000 bytes",
     [](Release& r) { r.program_size = 20000000; },
     {CycleResult::installed, true, false, false, true}},
    {"program of 20000001 bytes", [](Release& r) { r.program_size = 20000001; }, {CycleResult::program_rejected}},
    {"program without MZ", [](Release& r) { r.mz = false; }, {CycleResult::program_rejected}},
    {"signed without the version", [](Release& r) { r.signed_version = ""; }, {CycleResult::signature_invalid}},
    {"signed for another version", [](Release& r) { r.signed_version = "1.2.1"; }, {CycleResult::signature_invalid}},
    {"signed with another key", [](Release& r) { r.other_key = true; }, {CycleResult::signature_invalid}},
    // Every step of the swap failing in turn: the program path always keeps a program.
    {"the download cannot be removed after reading",
     [](Release& r) { r.failing = {"remove ZelkVoice.new"}; },
     {CycleResult::new_program_unwritten, false, false, true}},
    {"writing the verified bytes fails",
     [](Release& r) { r.failing = {"write ZelkVoice.new"}; },
     {CycleResult::new_program_unwritten}},
    {"renaming the program away fails",
     [](Release& r) { r.failing = {"rename ZelkVoice.exe ZelkVoice.old"}; },
     {CycleResult::rename_away_failed, false, false, true}},
    {"renaming the new program in fails",
     [](Release& r) { r.failing = {"rename ZelkVoice.new ZelkVoice.exe"}; },
     {CycleResult::rename_in_failed, false, false, true}},
    {"renaming in and back both fail",
     [](Release& r) {
       // With both renames blocked, the new bytes are written straight to the program path, so
       // this still counts as an install. The old program stays under ZelkVoice.old because it
       // could not be moved back.
       r.failing = {"rename ZelkVoice.new ZelkVoice.exe", "rename ZelkVoice.old ZelkVoice.exe"};
     },
     {CycleResult::installed, true, false, false, true}},
    {"renaming in, back and writing in place all fail",
     [](Release& r) {
       // The last way in is closed too, so this row expects nothing at the program path. Both
       // ZelkVoice.new and ZelkVoice.old are expected to remain on disk.
       r.failing = {"rename ZelkVoice.new ZelkVoice.exe", "rename ZelkVoice.old ZelkVoice.exe", "write ZelkVoice.exe"};
     },
     {CycleResult::program_path_empty, false, false, true, true, true}},
    {"syncing the folder fails",
     [](Release& r) { r.failing = {"sync"}; },
     {CycleResult::installed, true, false, false, true}},
};

class CheckCycleRow : public CheckCycle, public ::testing::WithParamInterface<Row> {};

TEST_P(CheckCycleRow, LeavesTheProgramAndTheWorkFilesAsExpected) {
  const Row& row = GetParam();
  Release release;
  row.change(release);
  const Bytes new_program = publish(release);

  const CycleOutcome outcome = cycle();

  EXPECT_EQ(outcome.result, row.expected.result);
  if (row.expected.program_missing) {
    EXPECT_FALSE(fs::exists(program_path_));
  } else {
    EXPECT_EQ(read_bytes(program_path_), row.expected.program_replaced ? new_program : old_program_)
        << "the program file changed";
  }
  EXPECT_EQ(exists("update.json"), row.expected.update_json);
  EXPECT_EQ(exists("ZelkVoice.new"), row.expected.new_file);
  EXPECT_EQ(exists("ZelkVoice.old"), row.expected.old_file);
  if (row.expected.old_file) {
    // Compared with the program and not just checked for presence: in the leftover row the file
    // first holds the three bytes "old", which the swap has to replace.
    EXPECT_EQ(read_bytes(folder_.path() / "ZelkVoice.old"), old_program_);
  }
  if (row.expected.result == CycleResult::installed) {
    EXPECT_EQ(outcome.version, release.version);
  }

  // The manifest is always asked for with the clock's whole seconds; the program with the version as written.
  ASSERT_FALSE(server_.requests.empty());
  EXPECT_EQ(server_.requests[0], std::string(origin) + "/app.json?t=1766190000");
  const bool program_asked = server_.requests.size() > 1;
  EXPECT_LE(server_.requests.size(), 2u);
  if (program_asked) {
    EXPECT_EQ(server_.requests[1], std::string(origin) + "/ZelkVoice-app.exe?v=" + release.version);
  }
  // Depends on the order in which CycleResult lists its values: the table's results up to
  // bad_signature_text are reached before the program is requested, the later ones after. A new
  // result has to be placed on the right side of that line. For not_newer one request is expected,
  // for program_download_failed two.
  EXPECT_EQ(program_asked, row.expected.result > CycleResult::bad_signature_text);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique,
// so two row names may not differ in punctuation alone. "1.0.10 is newer than 1.0.9" becomes
// "1_0_10_is_newer_than_1_0_9".
INSTANTIATE_TEST_SUITE_P(Table, CheckCycleRow, ::testing::ValuesIn(rows), [](const auto& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
});

// The bytes are read once, checked, written anew and flushed; only then does the swap begin, and
// the folder is synced after it.
TEST_F(CheckCycle, InstallsTheVerifiedBytesThroughAFreshFileThenSyncsTheFolder) {
  publish({});
  ASSERT_EQ(cycle().result, CycleResult::installed);
  const auto read_at = std::find(files_.log.begin(), files_.log.end(), "read ZelkVoice.new");
  ASSERT_NE(read_at, files_.log.end());
  // Comparing from the read to the end of the log also catches extra steps, even after the sync.
  // Removing ZelkVoice.old is in the list although this test put no such file there, so the
  // attempt does not depend on a leftover.
  EXPECT_EQ(std::vector<std::string>(read_at, files_.log.end()),
            (std::vector<std::string>{"read ZelkVoice.new", "remove ZelkVoice.new", "write ZelkVoice.new",
                                      "remove ZelkVoice.old", "rename ZelkVoice.exe ZelkVoice.old",
                                      "rename ZelkVoice.new ZelkVoice.exe", "sync"}));
}

// Another process changes "ZelkVoice.new" between our steps: what it put there is never installed.
TEST_F(CheckCycle, AFileSwappedInAfterTheCheckIsNeverInstalled) {
  struct Row {
    const char* after;
    CycleResult result;
    bool program_replaced;
  };
  const Row rows[] = {
      {"read ZelkVoice.new", CycleResult::installed, true},  // replaced before our delete: deleted with it
      {"remove ZelkVoice.new", CycleResult::new_program_unwritten, false},  // put there again: we refuse it
  };
  for (const Row& row : rows) {
    // The first pass installs a new program, so the old one is put back for the second.
    write_bytes(program_path_, old_program_);
    const Bytes verified = publish({});
    const Bytes foreign = random_program(verified.size());
    files_.log.clear();
    files_.after = [&](const std::string& operation) {
      // Writes the foreign file right after the named step. After the read, the cycle's own remove
      // deletes it and the verified bytes go into a new file. After the remove, the name is taken
      // again when the cycle comes to write, and it has to stop there.
      if (operation == row.after) write_bytes(folder_.path() / "ZelkVoice.new", foreign);
    };
    EXPECT_EQ(cycle().result, row.result) << row.after;
    EXPECT_EQ(read_bytes(program_path_), row.program_replaced ? verified : old_program_) << row.after;
    fs::remove(folder_.path() / "ZelkVoice.new");
    fs::remove(folder_.path() / "ZelkVoice.old");
  }
}

// A program that bears the name of one of the cycle's files would delete or replace itself.
TEST_F(CheckCycle, AProgramNamedLikeAWorkFileIsNeverUpdated) {
  // A valid newer release is on offer, so the refusal comes from the program's name.
  publish({});
  for (const char* name : {"ZelkVoice.old", "ZelkVoice.new", "update.json"}) {
    const fs::path program = folder_.path() / name;
    write_bytes(program, old_program_);
    EXPECT_EQ(run_check_cycle(config_, environment_, path_to_utf8(program)).result, CycleResult::program_is_work_file)
        << name;
    EXPECT_EQ(read_bytes(program), old_program_) << name;
    fs::remove(program);
  }
  EXPECT_TRUE(server_.requests.empty());
}

TEST_F(CheckCycle, GivesUpBeforeAnyDownloadWithoutAFolderOrABrokenClock) {
  publish({});
  EXPECT_EQ(run_check_cycle(config_, environment_, "ZelkVoice.exe").result, CycleResult::no_program_folder);
  EXPECT_EQ(run_check_cycle(config_, environment_, "").result, CycleResult::no_program_folder);
  now_ = system_clock::time_point(-seconds(1));
  EXPECT_EQ(cycle().result, CycleResult::clock_before_1970);
  EXPECT_TRUE(server_.requests.empty());
  EXPECT_EQ(read_bytes(program_path_), old_program_);
}

TEST(SecondsSince1970, RoundsDownAndRefusesEarlierTimes) {
  EXPECT_EQ(seconds_since_1970(system_clock::time_point(std::chrono::milliseconds(1999))), 1u);
  EXPECT_EQ(seconds_since_1970(system_clock::time_point()), 0u);
  // Cutting towards zero would turn -1 ms into 0 and pass it off as 1970; the result must be
  // nullopt instead, while 1999 ms becomes 1.
  EXPECT_EQ(seconds_since_1970(system_clock::time_point(-std::chrono::milliseconds(1))), std::nullopt);
}

TEST_F(CheckCycle, TheLoopWaitsRetriesAndEndsAfterOneInstall) {
  const Bytes new_program = publish({});
  const std::string manifest = *server_.manifest;
  server_.manifest.reset();  // the first two cycles find no manifest
  int cycles = 0;
  // The counter counts sleeps, and the loop sleeps before each cycle. The third sleep puts the
  // manifest back, so the first two cycles fail and the third installs. Moving the clock by the
  // slept time gives the requests t=1766190020, 1766211620 and 1766233220.
  environment_.sleep = [&](seconds duration) {
    sleeps_.push_back(duration);
    now_ += duration;
    if (++cycles == 3) server_.manifest = manifest;
  };
  auto queue = std::make_shared<EventQueue>();

  run_update_loop(config_, environment_, EventLoopProxy(queue), path_to_utf8(program_path_));

  // The fixture sets no delays, so these are the defaults of UpdateConfig: one first delay of 20
  // seconds, then 21600 between cycles. A fourth entry would mean that the loop went on after the
  // install.
  EXPECT_EQ(sleeps_, (std::vector<seconds>{seconds(20), seconds(21600), seconds(21600)}));
  const std::optional<AppEvent> event = queue->pop();
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, AppEvent(AppEvent::Updated{"1.2.0"}));
  EXPECT_FALSE(queue->pop()) << "exactly one event";
  EXPECT_EQ(read_bytes(program_path_), new_program);
  // Three manifest requests, each with its own time, and one program download.
  ASSERT_EQ(server_.requests.size(), 4u);
  EXPECT_NE(server_.requests[0], server_.requests[1]);
  EXPECT_NE(server_.requests[1], server_.requests[2]);
}

TEST_F(CheckCycle, TheLoopEndsAfterAnInstallEvenWhenTheLoopIsGone) {
  publish({});
  auto queue = std::make_shared<EventQueue>();
  // Closing the queue leaves the Updated event without a receiver. The single sleep below shows
  // that the loop does not take this for a failed install and try again.
  queue->close();
  run_update_loop(config_, environment_, EventLoopProxy(queue), path_to_utf8(program_path_));
  EXPECT_EQ(sleeps_, std::vector<seconds>{seconds(20)});
}

}  // namespace
}  // namespace zelk
