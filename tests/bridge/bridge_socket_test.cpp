// The bridge server over real loopback sockets (Linux natively, Windows under Wine).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/bridge/bridge_connection.h"
#include "app/core/single_instance.h"
#include "tests/bridge/bridge_test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#endif

namespace zelk {
namespace {

using namespace std::chrono_literals;
using testing::BridgeServerThread;
using testing::exchange;

const ServiceOrigin service = ServiceOrigin::from("https://zelkvoice.app");
const std::string home = "https://zelkvoice.app/";
const std::string tail = "Content-Length: 0\r\nConnection: close\r\n\r\n";
const std::string cfx_cors =
    "Access-Control-Allow-Origin: https://cfx-nui-zelk\r\n"
    "Access-Control-Allow-Methods: POST\r\n"
    "Access-Control-Allow-Headers: x-zelk\r\n"
    "Access-Control-Allow-Private-Network: true\r\n"
    "Vary: Origin\r\n";

const std::string preflight =
    "OPTIONS /pair/Ab-1 HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://cfx-nui-zelk\r\n"
    "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: x-zelk\r\n\r\n";

std::string pair_post(const std::string& body) {
  return "POST /pair/Ab-1?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://cfx-nui-zelk\r\nx-zelk: 1\r\n"
         "Content-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(BridgeSocket, PreflightAndPostRoundTripByteForByte) {
  BridgeServerThread server(service);
  EXPECT_EQ(exchange(server.port(), preflight), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  EXPECT_EQ(exchange(server.port(), pair_post("")), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  EXPECT_EQ(exchange(server.port(), "POST /open HTTP/1.1\r\nOrigin: https://example.com\r\nx-zelk: 1\r\n\r\n"),
            "HTTP/1.1 403 Forbidden\r\n" + tail);
  EXPECT_EQ(server.events(1), std::vector<AppEvent>{AppEvent::Navigate{home + "#Ab-1"}});
}

// The body stays unread by the request parser; the client must still get the whole response and a
// clean end, not a reset (which on Windows throws away what the client has not read yet).
TEST(BridgeSocket, PostWithABodyStillDeliversTheWholeResponse) {
  BridgeServerThread server(service);
  for (const std::size_t size : {std::size_t(100), std::size_t(30000)}) {
    std::optional<platform::Stream> client = platform::connect_to_loopback(server.port());
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->set_receive_timeout(10s));
    ASSERT_TRUE(client->write_all(pair_post(std::string(size, 'b'))));
    // A slow reader: whatever the server does on closing has arrived before we read.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(testing::read_to_end(*client), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail) << "body of " << size;
  }
  EXPECT_EQ(server.events(2).size(), 2u);
}

// A client that keeps sending after its answer holds the serial server only for the lingering time.
TEST(BridgeSocket, LingeringAfterTheAnswerIsBoundedInTime) {
  BridgeServerThread server(service);
  std::optional<platform::Stream> chatty = platform::connect_to_loopback(server.port());
  ASSERT_TRUE(chatty);
  ASSERT_TRUE(chatty->set_receive_timeout(10s));
  ASSERT_TRUE(chatty->write_all(preflight));
  EXPECT_EQ(testing::read_to_end(*chatty), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    while (!done.load() && chatty->write_all("x")) std::this_thread::sleep_for(20ms);
  });
  EXPECT_EQ(exchange(server.port(), preflight), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  const auto waited = std::chrono::steady_clock::now() - start;
  done.store(true);
  trickle.join();
  EXPECT_GE(waited, bridge_lingering_time - 100ms);
  EXPECT_LT(waited, bridge_lingering_time + 1500ms);
}

TEST(BridgeSocket, HandoffLinesAndEmptyConnectionsAreNotAnswered) {
  BridgeServerThread server(service);
  EXPECT_EQ(hand_over_start_url(home + "#Ab-1", server.port()), HandoffOutcome::handed_over);
  { auto connected_and_closed = platform::connect_to_loopback(server.port()); }
  const std::vector<AppEvent> expected{AppEvent::Navigate{home + "#Ab-1"}, AppEvent::Navigate{home}};
  EXPECT_EQ(server.events(2), expected);
}

// What an <img src="http://127.0.0.1:47812/"> on any page sends: refused, and the window stays put.
TEST(BridgeSocket, AGetFromAWebPageIsRefusedAndPostsNothing) {
  BridgeServerThread server(service);
  EXPECT_EQ(exchange(server.port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1:47812\r\nAccept: image/*\r\n\r\n"),
            "HTTP/1.1 403 Forbidden\r\n" + tail);
  EXPECT_TRUE(server.events(1, 300ms).empty());
}

// A client that drips its request one byte at a time is cut off at the request's deadline, and a
// game's POST queued behind it is still answered in time.
TEST(BridgeSocket, ADrippingClientHoldsTheServerOnlyUntilTheRequestDeadline) {
  BridgeServerThread server(service);
  std::optional<platform::Stream> dripping = platform::connect_to_loopback(server.port());
  ASSERT_TRUE(dripping);
  ASSERT_TRUE(dripping->set_receive_timeout(10s));
  std::atomic<bool> done{false};
  std::thread drip([&] {
    const std::string request = "OPTIONS /open HTTP/1.1\r\nOrigin: nui://zelk\r\n" + std::string(100, 'x');
    for (const char byte : request) {
      if (done.load() || !dripping->write_all(std::string(1, byte))) return;
      std::this_thread::sleep_for(300ms);
    }
  });
  std::this_thread::sleep_for(50ms);  // let the server take the dripping one first
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange(server.port(), pair_post("")), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  const auto answered_after = std::chrono::steady_clock::now() - start;
  const std::optional<std::string> dropped = testing::read_to_end(*dripping);  // a clean end or a reset
  EXPECT_TRUE(!dropped || dropped->empty()) << "the dripping client got an answer: " << *dropped;
  done.store(true);
  drip.join();
  EXPECT_LT(answered_after, 2500ms);
  EXPECT_EQ(server.events(1), std::vector<AppEvent>{AppEvent::Navigate{home + "#Ab-1"}});
}

TEST(BridgeSocket, SilentClientIsDroppedAfterTheTimeOutAndTheNextIsServed) {
  BridgeServerThread server(service);
  std::optional<platform::Stream> silent = platform::connect_to_loopback(server.port());
  ASSERT_TRUE(silent);
  ASSERT_TRUE(silent->set_receive_timeout(10s));
  std::this_thread::sleep_for(50ms);  // let the server take the silent one first
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::string> next;
  std::thread waiting([&] { next = exchange(server.port(), preflight); });
  EXPECT_EQ(testing::read_to_end(*silent), "");
  const auto dropped_after = std::chrono::steady_clock::now() - start;
  waiting.join();
  EXPECT_GE(dropped_after, 1500ms);
  EXPECT_LE(dropped_after, 6000ms);
  EXPECT_EQ(next, "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  EXPECT_TRUE(server.events(1, 200ms).empty());
}

#ifndef _WIN32
int open_file_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}
#endif

// Garbage, cut-off requests and over-long lines leave nothing behind and the server answering.
TEST(BridgeSocket, SurvivesAFloodOfBadClients) {
  BridgeServerThread server(service);
#ifndef _WIN32
  const int files_before = open_file_count();
#endif
  const std::vector<std::string> bad = {
      std::string("\xFF\xFE garbage\r\n", 12), std::string(20000, 'x'), "POST /open HTTP/1.1\r\nOrigin: nui://a",
      "OPTIONS / HTTP/1.1\r\nCookie: " + std::string(10000, 'c') + "\r\n\r\n", std::string("\0\0\0\n", 4)};
  for (int round = 0; round < 40; ++round) {
    for (const std::string& bytes : bad) {
      if (auto stream = platform::connect_to_loopback(server.port())) (void)stream->write_all(bytes);
    }
  }
  EXPECT_EQ(exchange(server.port(), preflight), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
#ifndef _WIN32
  // The server closes its side just after our read has seen the end; give it that moment.
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (open_file_count() != files_before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(open_file_count(), files_before);
#endif
}

bool inheritable(platform::SocketHandle handle) {
#ifdef _WIN32
  DWORD flags = 0;
  return !GetHandleInformation(reinterpret_cast<HANDLE>(handle), &flags) || (flags & HANDLE_FLAG_INHERIT) != 0;
#else
  const int flags = fcntl(static_cast<int>(handle), F_GETFD);
  return flags < 0 || (flags & FD_CLOEXEC) == 0;
#endif
}

TEST(BridgeSocket, NoSocketIsInheritedByChildProcesses) {
  std::optional<platform::Listener> listener = platform::listen_on_loopback(0);
  ASSERT_TRUE(listener);
  std::optional<platform::Stream> client = platform::connect_to_loopback(listener->port());
  ASSERT_TRUE(client);
  std::optional<platform::Stream> accepted = listener->accept();
  ASSERT_TRUE(accepted);
  EXPECT_FALSE(inheritable(listener->native_handle()));
  EXPECT_FALSE(inheritable(client->native_handle()));
  EXPECT_FALSE(inheritable(accepted->native_handle()));
}

}  // namespace
}  // namespace zelk
