// The real downloader and a whole update against a local HTTP server (see with-http-server.sh).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "app/core/folders.h"
#include "app/update/check_cycle.h"
#include "platform/download.h"
#include "tests/update/update_fixture.h"

namespace zelk {
namespace {

namespace fs = std::filesystem;

// Turns an unset variable into an empty string, since building a std::string from a null pointer
// is undefined; SetUp() and the HTTPS test check for empty values.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

class LocalServer : public ::testing::Test {
 protected:
  // GoogleTest skips the test body after a fatal failure in SetUp(), so without the script no test
  // goes on with an empty origin.
  void SetUp() override { ASSERT_FALSE(origin_.empty()) << "run through with-http-server.sh"; }
  std::string requests() const {
    const Bytes log = read_bytes(testing::fs_path(path_from_utf8(environment("ZELK_TEST_REQUEST_LOG"))));
    return std::string(log.begin(), log.end());
  }

  const std::string origin_ = environment("ZELK_TEST_ORIGIN");
  const fs::path served_ = testing::fs_path(path_from_utf8(environment("ZELK_TEST_SERVE_DIR")));
  TemporaryFolder folder_;
};

TEST_F(LocalServer, DownloadsIntoTheFileReplacingWhatWasThere) {
  const Bytes body = random_program(300000);
  write_bytes(served_ / "download-ok.bin", body);
  const fs::path target = folder_.path() / "target";
  // The old content is longer than the body, so writing over it without cutting the file would
  // leave 100000 'x' bytes at the end and fail the comparison.
  write_bytes(target, Bytes(400000, 'x'));
  EXPECT_TRUE(platform::download_to_file(origin_ + "/download-ok.bin?t=1", target));
  EXPECT_EQ(read_bytes(target), body);
}

TEST_F(LocalServer, FollowsRedirects) {
  fs::create_directories(served_ / "moved");
  write_bytes(served_ / "moved" / "index.html", {'h', 'i'});
  const fs::path target = folder_.path() / "target";
  // The server answers "/moved" with a redirect to "/moved/".
  EXPECT_TRUE(platform::download_to_file(origin_ + "/moved", target));
  EXPECT_EQ(read_bytes(target), (Bytes{'h', 'i'}));
}

TEST_F(LocalServer, AnHttpErrorOrNoServerIsAFailureAndTheOldFileIsGone) {
  const fs::path target = folder_.path() / "target";
  write_bytes(target, {'o', 'l', 'd'});
  const bool missing = platform::download_to_file(origin_ + "/missing.bin", target);
#ifndef _WIN32
  EXPECT_FALSE(missing);
#else
  // Wine's urlmon reports S_OK for a 404 and stores the error page; the updater's size, "MZ" and
  // signature checks refuse such a body, so the result is only logged here.
  std::printf("URLDownloadToFileW on a 404: %s\n", missing ? "S_OK" : "failure");
#endif
  // The file need not be missing, since an error page may stand there; what must not survive is
  // the old content, which a caller could mistake for a fresh download.
  EXPECT_NE(read_bytes(target), (Bytes{'o', 'l', 'd'}));
  write_bytes(target, {'o', 'l', 'd'});
  EXPECT_FALSE(platform::download_to_file("http://127.0.0.1:1/app.json", target));
  EXPECT_NE(read_bytes(target), (Bytes{'o', 'l', 'd'}));
}

#ifndef _WIN32
TEST_F(LocalServer, RefusesAnHttpsServerTheSystemDoesNotTrust) {
  const std::string untrusted = environment("ZELK_TEST_UNTRUSTED_ORIGIN");
  // With an empty origin the download would fail anyway, and the test would pass without having
  // met the untrusted certificate.
  ASSERT_FALSE(untrusted.empty()) << "with-http-server.sh needs openssl and curl for the HTTPS server";
  write_bytes(served_ / "download-tls.bin", random_program(1000));
  EXPECT_FALSE(platform::download_to_file(untrusted + "/download-tls.bin", folder_.path() / "target"));
}
#endif

class LocalUpdate : public LocalServer {
 protected:
  void SetUp() override {
    LocalServer::SetUp();
    key_ = make_test_key_pair();
    program_path_ = folder_.path() / "ZelkVoice.exe";
    old_program_ = random_program(110000);
    write_bytes(program_path_, old_program_);
    config_.origin = origin_;
    config_.public_key = key_.public_key;
    config_.current_version = "1.0.9";
    // Zero delays and an empty sleep let the loop go straight into its first cycle, while
    // download, file operations and clock are the real ones.
    config_.first_delay = std::chrono::seconds(0);
    config_.pause = std::chrono::seconds(0);
    environment_.download = platform::download_to_file;
    environment_.files = system_update_files();
    environment_.now = [] { return std::chrono::system_clock::now(); };
    environment_.sleep = [](std::chrono::seconds) {};
  }
  // Puts a release on the server, signed for `signed_version`.
  Bytes publish(const std::string& version, const std::string& signed_version) {
    const Bytes program = random_program(250000);
    write_bytes(served_ / "ZelkVoice-app.exe", program);
    // The manifest offers one version and the signature covers the other; when they differ, the
    // signature text is still well formed, so the check fails only once the program is downloaded.
    const std::string manifest =
        manifest_json(version, signature_hex(sign_test_message(key_, signed_message(program, signed_version))));
    write_bytes(served_ / "app.json", Bytes(manifest.begin(), manifest.end()));
    return program;
  }

  TestKeyPair key_;
  fs::path program_path_;
  Bytes old_program_;
  UpdateConfig config_;
  UpdateEnvironment environment_;
};

TEST_F(LocalUpdate, TheUpdaterThreadInstallsASignedProgramPostsAndEnds) {
  const Bytes new_program = publish("1.2.0", "1.2.0");
  auto queue = std::make_shared<EventQueue>();
  std::packaged_task<void()> body(
      [&] { run_update_loop(config_, environment_, EventLoopProxy(queue), path_to_utf8(program_path_)); });
  std::future<void> ended = body.get_future();
  std::thread thread(std::move(body));
  // std::thread has no timed join, so the task's future supplies the limit: the test fails after
  // 60 seconds instead of hanging on a loop that does not end.
  const bool finished = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Needed before the ASSERT below, which returns from the test: destroying a thread that is still
  // joinable calls std::terminate and would take down the whole test program.
  if (!finished) thread.detach();
  ASSERT_TRUE(finished) << "the updater thread did not end";
  thread.join();

  const std::optional<AppEvent> event = queue->pop();
  ASSERT_TRUE(event);
  EXPECT_EQ(*event, AppEvent(AppEvent::Updated{"1.2.0"}));
  EXPECT_FALSE(queue->pop());
  EXPECT_EQ(read_bytes(program_path_), new_program);
  EXPECT_EQ(read_bytes(folder_.path() / "ZelkVoice.old"), old_program_);
  EXPECT_FALSE(fs::exists(folder_.path() / "ZelkVoice.new"));
  EXPECT_FALSE(fs::exists(folder_.path() / "update.json"));
  EXPECT_NE(requests().find("/app.json?t="), std::string::npos) << requests();
  // The line break after the version pins its end, so a request for 1.2.01 or one with more text
  // behind it would not match.
  EXPECT_NE(requests().find("/ZelkVoice-app.exe?v=1.2.0\n"), std::string::npos) << requests();
}

TEST_F(LocalUpdate, ABadSignatureDeletesTheDownload) {
  publish("1.3.0", "1.3.1");
  const CycleOutcome outcome = run_check_cycle(config_, environment_, path_to_utf8(program_path_));
  EXPECT_EQ(outcome.result, CycleResult::signature_invalid);
  // Shows that ZelkVoice.new is absent because it was deleted after a download, not because the
  // cycle stopped before one. The version 1.3.0 sets this line apart from the 1.2.0 request of the
  // test above.
  EXPECT_NE(requests().find("/ZelkVoice-app.exe?v=1.3.0\n"), std::string::npos) << "it was downloaded";
  EXPECT_FALSE(fs::exists(folder_.path() / "ZelkVoice.new"));
  EXPECT_EQ(read_bytes(program_path_), old_program_);
}

}  // namespace
}  // namespace zelk
