// The bridge server over real loopback sockets (Linux natively, Windows under Wine).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/bridge/bridge_connection.h"
#include "app/core/single_instance.h"
#include "tests/bridge/bridge_test_support.h"
#include "tests/bridge/dribbling_flood.h"

#ifdef _WIN32
#include <windows.h>
#include <winsock2.h>
// After windows.h.
#include <tlhelp32.h>
#else
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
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

// A client that keeps sending its body after the answer is read only for the lingering time: then
// the server closes, and the client's writes start to fail.
TEST(BridgeSocket, LingeringAfterTheAnswerIsBoundedInTime) {
  BridgeServerThread server(service);
  std::optional<platform::Stream> chatty = platform::connect_to_loopback(server.port());
  ASSERT_TRUE(chatty);
  ASSERT_TRUE(chatty->set_receive_timeout(10s));
  const std::string request = pair_post(std::string(100000, 'b'));
  ASSERT_TRUE(chatty->write_all(request.substr(0, request.find("\r\n\r\n") + 4)));
  EXPECT_EQ(testing::read_to_end(*chatty), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  EXPECT_EQ(server.events(1), std::vector<AppEvent>{AppEvent::Navigate{home + "#Ab-1"}});
  const auto start = std::chrono::steady_clock::now();
  while (chatty->write_all("x") && std::chrono::steady_clock::now() - start < 10s) std::this_thread::sleep_for(20ms);
  const auto closed_after = std::chrono::steady_clock::now() - start;
  EXPECT_GE(closed_after, bridge_lingering_time - 100ms);
  EXPECT_LT(closed_after, bridge_lingering_time + 1500ms);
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

// A client that drips its request one byte at a time is cut off at the request's deadline, with no
// answer; a game's POST that comes meanwhile is answered at once.
TEST(BridgeSocket, ADrippingClientIsDroppedAtTheRequestDeadline) {
  BridgeServerThread server(service);
  const auto start = std::chrono::steady_clock::now();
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
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange(server.port(), pair_post("")), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  const auto answered_after = std::chrono::steady_clock::now() - asked;
  const std::optional<std::string> dropped = testing::read_to_end(*dripping);  // a clean end or a reset
  const auto dropped_after = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(!dropped || dropped->empty()) << "the dripping client got an answer: " << *dropped;
  done.store(true);
  drip.join();
  EXPECT_LT(answered_after, 1s);
  EXPECT_GE(dropped_after, bridge_request_deadline - 20ms);
  EXPECT_LT(dropped_after, bridge_request_deadline + 1s);
  EXPECT_EQ(server.events(1), std::vector<AppEvent>{AppEvent::Navigate{home + "#Ab-1"}});
}

// A client that sends nothing is dropped at the first byte's deadline; a client that comes meanwhile
// is served at once.
TEST(BridgeSocket, SilentClientIsDroppedAtTheFirstByteDeadline) {
  BridgeServerThread server(service);
  const auto start = std::chrono::steady_clock::now();
  std::optional<platform::Stream> silent = platform::connect_to_loopback(server.port());
  ASSERT_TRUE(silent);
  ASSERT_TRUE(silent->set_receive_timeout(10s));
  std::optional<std::string> next;
  std::chrono::steady_clock::duration next_after{};
  std::thread waiting([&] {
    next = exchange(server.port(), preflight);
    next_after = std::chrono::steady_clock::now() - start;
  });
  EXPECT_EQ(testing::read_to_end(*silent), "");
  const auto dropped_after = std::chrono::steady_clock::now() - start;
  waiting.join();
  EXPECT_GE(dropped_after, bridge_first_byte_deadline - 20ms);
  EXPECT_LT(dropped_after, bridge_request_deadline);
  EXPECT_EQ(next, "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  EXPECT_LT(next_after, dropped_after) << "the next client waited for the silent one";
  EXPECT_TRUE(server.events(1, 200ms).empty());
}

// What an attacker tried: idle connections opened first no longer queue a game's request and a
// second start's pairing link behind them for seconds each.
TEST(BridgeConcurrency, TwentyIdleClientsDelayAGameAndAPairingLinkByLessThanASecond) {
  BridgeServerThread server(service);
  std::vector<platform::Stream> idle;
  for (int i = 0; i < 20; ++i) {
    std::optional<platform::Stream> stream = platform::connect_to_loopback(server.port());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->set_receive_timeout(10s));
    idle.push_back(std::move(*stream));
  }
  std::this_thread::sleep_for(50ms);  // the server takes the first of them
  const auto start = std::chrono::steady_clock::now();
  std::optional<std::string> answer;
  std::chrono::steady_clock::duration answered_after{};
  std::thread game([&] {
    answer = exchange(server.port(), pair_post(""));
    answered_after = std::chrono::steady_clock::now() - start;
  });
  std::thread second_start([&] { (void)hand_over_start_url(home + "#Ab-2", server.port()); });
  const std::vector<AppEvent> events = server.events(2, 5s);
  const auto posted_after = std::chrono::steady_clock::now() - start;
  game.join();
  second_start.join();
  EXPECT_EQ(answer, "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  EXPECT_LT(answered_after, 1s);
  EXPECT_LT(posted_after, 1s);
  EXPECT_THAT(events,
              ::testing::UnorderedElementsAre(AppEvent::Navigate{home + "#Ab-1"}, AppEvent::Navigate{home + "#Ab-2"}));
  for (platform::Stream& client : idle) {
    const std::optional<std::string> dropped = testing::read_to_end(client);  // a clean end or a reset
    EXPECT_TRUE(!dropped || dropped->empty()) << "an idle client got an answer: " << *dropped;
  }
}

// The threads of this process now.
std::size_t thread_count() {
  std::size_t count = 0;
#ifdef _WIN32
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
#else
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
#endif
  return count;
}

// One thread serves every connection: none is started for a client, however many are open.
TEST(BridgeConcurrency, OneThreadServesEveryConnection) {
  const std::size_t before = thread_count();
  ASSERT_GT(before, 0u);
  BridgeServerThread server(service);
  EXPECT_EQ(exchange(server.port(), preflight), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  EXPECT_EQ(thread_count(), before + 1);

  std::vector<platform::Stream> held;
  for (int i = 0; i < 100; ++i) {
    std::optional<platform::Stream> stream = platform::connect_to_loopback(server.port());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->write_all("OPTIONS /open HTTP/1.1\r\n"));  // headers that never end
    held.push_back(std::move(*stream));
  }
  // Served behind them, so the server has taken every one of them.
  EXPECT_EQ(exchange(server.port(), preflight), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  EXPECT_EQ(thread_count(), before + 1);
}

// Whether the server has closed its end of `client`: a clean end or a reset within `patience`,
// rather than nothing at all.
bool closed_by_server(platform::Stream& client, std::chrono::milliseconds patience) {
  if (!client.set_receive_timeout(patience)) return false;
  char byte = 0;
  const platform::ReceiveStatus status = client.receive(&byte, 1).status;
  return status == platform::ReceiveStatus::end || status == platform::ReceiveStatus::failed;
}

// At the cap each new connection that has to wait closes the oldest one whose request is
// incomplete, never a younger one; a complete request that comes then is answered at once.
TEST(BridgeConcurrency, AtTheCapTheOldestIncompleteConnectionMakesRoom) {
  constexpr std::size_t cap = 4;
  constexpr std::size_t opened = 7;
  BridgeServerThread server(service, cap);
  std::vector<platform::Stream> clients;
  for (std::size_t i = 0; i < opened; ++i) {
    std::optional<platform::Stream> stream = platform::connect_to_loopback(server.port());
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->write_all("OPTIONS /open HTTP/1.1\r\n"));  // incomplete until its deadline
    clients.push_back(std::move(*stream));
  }
  // The newest ones stay (read briefly: a live one just times out), the oldest ones were closed.
  for (std::size_t i = opened; i-- > 0;) {
    const bool evicted = i < opened - cap;
    EXPECT_EQ(closed_by_server(clients[i], evicted ? 1000ms : 100ms), evicted) << "client " << i;
  }
  // A complete request is answered as it comes and closes nobody; the next incomplete one does.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange(server.port(), pair_post("")), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
#ifdef _WIN32
  // Without a deferred accept the request's connection may be taken before its bytes are there;
  // it then waits like any other and makes room as one: for the oldest incomplete one.
  const bool request_waited = closed_by_server(clients[opened - cap], 50ms);
#else
  const bool request_waited = false;
#endif
  const std::size_t oldest = opened - cap + (request_waited ? 1 : 0);
  for (std::size_t i = oldest; i < opened; ++i) EXPECT_FALSE(closed_by_server(clients[i], 50ms)) << i;
  // Back at the cap (a room the request freed is filled first), the next incomplete one makes room.
  std::vector<platform::Stream> newer;
  for (int i = 0; i < (request_waited ? 2 : 1); ++i) {
    std::optional<platform::Stream> another = platform::connect_to_loopback(server.port());
    ASSERT_TRUE(another);
    ASSERT_TRUE(another->write_all("OPTIONS /open HTTP/1.1\r\n"));
    newer.push_back(std::move(*another));
  }
  EXPECT_TRUE(closed_by_server(clients[oldest], 1000ms)) << "the oldest incomplete one made room";
  for (std::size_t i = oldest + 1; i < opened; ++i) EXPECT_FALSE(closed_by_server(clients[i], 50ms)) << i;
  EXPECT_EQ(server.events(1), std::vector<AppEvent>{AppEvent::Navigate{home + "#Ab-1"}});
}

// An answered connection that lingers (its body may still come) gives way only after every
// incomplete one.
TEST(BridgeConcurrency, AtTheCapALingeringConnectionGoesAfterTheIncompleteOnes) {
  BridgeServerThread server(service, 2);
  std::optional<platform::Stream> lingering = platform::connect_to_loopback(server.port());
  ASSERT_TRUE(lingering);
  ASSERT_TRUE(lingering->set_receive_timeout(10s));
  const std::string with_body = pair_post(std::string(1000, 'b'));  // the body never comes
  ASSERT_TRUE(lingering->write_all(with_body.substr(0, with_body.find("\r\n\r\n") + 4)));
  std::string answer(("HTTP/1.1 204 No Content\r\n" + cfx_cors + tail).size(), '\0');
  for (std::size_t got = 0; got < answer.size();) {  // the answer, but not the end: it lingers
    const platform::Received r = lingering->receive(answer.data() + got, answer.size() - got);
    ASSERT_EQ(r.status, platform::ReceiveStatus::data);
    got += r.size;
  }
  std::optional<platform::Stream> incomplete = platform::connect_to_loopback(server.port());
  ASSERT_TRUE(incomplete);
  ASSERT_TRUE(incomplete->write_all("OPTIONS /open HTTP/1.1\r\n"));
  std::optional<platform::Stream> newest = platform::connect_to_loopback(server.port());
  ASSERT_TRUE(newest);
  ASSERT_TRUE(newest->write_all("OPTIONS /open HTTP/1.1\r\n"));
  EXPECT_TRUE(closed_by_server(*incomplete, 1000ms)) << "the lingering one went first";
  EXPECT_FALSE(closed_by_server(*newest, 50ms));
}

TEST(BridgeConcurrency, TheCapStaysBelowTheFileLimit) {
  struct Row {
    std::optional<std::size_t> file_limit;
    std::size_t cap;
  };
  const Row rows[] = {{std::nullopt, bridge_connection_cap}, {1u << 20, bridge_connection_cap},
                      {1024, bridge_connection_cap}, {1000, 500}, {256, 128}, {1, 1}, {0, 1}};
  for (const Row& row : rows) {
    EXPECT_EQ(bridge_connection_cap_below(row.file_limit), row.cap) << row.file_limit.value_or(0);
  }
}

// Room for the flood's clients and the server's connections in one process.
bool enough_files_for(std::size_t files) {
#ifdef _WIN32
  (void)files;
  return true;
#else
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  if (limit.rlim_cur < files && limit.rlim_max >= files) {
    limit.rlim_cur = files;
    (void)setrlimit(RLIMIT_NOFILE, &limit);
  }
  return getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= files;
#endif
}

// What an attacker tried: a thousand connections from one process, each dripping a header byte
// every 300 ms and replaced at once when the server closes it, more than the server keeps open. A
// game's POST is still answered within 200 ms and a second start's pairing link is served, by the
// one server thread.
TEST(BridgeFlood, AGamesPostAndAPairingLinkGetThroughAThousandDrippingConnections) {
  constexpr std::size_t flooding = 1000;
  if (!enough_files_for(flooding + bridge_connection_cap + 256)) GTEST_SKIP() << "too few file descriptors";
  const std::size_t threads_before = thread_count();
  BridgeServerThread server(service);
  testing::DribblingFlood flood(server.port(), flooding, 300ms);
  const auto flood_start = std::chrono::steady_clock::now();
  // Held, and the server is at its cap: it closes connections to make room for new ones.
  while ((!flood.holding() || flood.replaced() < flooding - bridge_connection_cap) &&
         std::chrono::steady_clock::now() - flood_start < 60s) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(flood.holding());
  ASSERT_GE(flood.replaced(), flooding - bridge_connection_cap) << "the server never reached its cap";
  // The server's and the flood's. (Wine starts and ends threads of its own in the test process, for
  // the handoff's look at the TCP table among others: there OneThreadServesEveryConnection counts.)
#ifndef _WIN32
  EXPECT_EQ(thread_count(), threads_before + 2);
#endif

  for (int round = 0; round < 3; ++round) {
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(server.port(), pair_post("")), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
    const auto answered_after = std::chrono::steady_clock::now() - asked;
    EXPECT_LT(answered_after, 200ms) << "round " << round << ": "
                                     << std::chrono::duration_cast<std::chrono::milliseconds>(answered_after).count()
                                     << " ms";
  }
  EXPECT_EQ(hand_over_start_url(home + "#Ab-2", server.port()), HandoffOutcome::handed_over);
  const std::vector<AppEvent> expected{AppEvent::Navigate{home + "#Ab-1"}, AppEvent::Navigate{home + "#Ab-1"},
                                       AppEvent::Navigate{home + "#Ab-1"}, AppEvent::Navigate{home + "#Ab-2"}};
  EXPECT_EQ(server.events(4), expected);
  EXPECT_EQ(flood.refused(), 0u) << "the backlog filled";
#ifndef _WIN32
  EXPECT_EQ(thread_count(), threads_before + 2);
#else
  (void)threads_before;
#endif
}

// Each connection posts when its own request is complete, not in the order it was accepted.
TEST(BridgeConcurrency, EventsArePostedInTheOrderTheRequestsComplete) {
  BridgeServerThread server(service);
  std::optional<platform::Stream> first = platform::connect_to_loopback(server.port());
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->write_all(home + "#First"));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(hand_over_start_url(home + "#Second", server.port()), HandoffOutcome::handed_over);
  EXPECT_EQ(server.events(1), std::vector<AppEvent>{AppEvent::Navigate{home + "#Second"}});
  ASSERT_TRUE(first->write_all("\n"));
  const std::vector<AppEvent> expected{AppEvent::Navigate{home + "#Second"}, AppEvent::Navigate{home + "#First"}};
  EXPECT_EQ(server.events(2), expected);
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
  // Once answered, the server's loop holds all it keeps.
  EXPECT_EQ(exchange(server.port(), preflight), "HTTP/1.1 204 No Content\r\n" + cfx_cors + tail);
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

// Whether a socket of some other program, with these options switched on, can bind 127.0.0.1:`port`.
bool another_socket_binds(std::uint16_t port, const std::vector<int>& options) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
#ifdef _WIN32
  const SOCKET other = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (other == INVALID_SOCKET) return false;
  const BOOL on = TRUE;
  for (const int option : options) {
    EXPECT_EQ(::setsockopt(other, SOL_SOCKET, option, reinterpret_cast<const char*>(&on), sizeof(on)), 0) << option;
  }
  const bool bound = ::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::closesocket(other);
#else
  const int other = ::socket(AF_INET, SOCK_STREAM, 0);
  if (other < 0) return false;
  const int on = 1;
  for (const int option : options) EXPECT_EQ(::setsockopt(other, SOL_SOCKET, option, &on, sizeof(on)), 0) << option;
  const bool bound = ::bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(other);
#endif
  return bound;
}

// Nobody else can take over the instance port while we listen on it, whatever address options the
// other socket sets, and connections still reach us.
TEST(BridgeSocket, NoOtherSocketCanBindTheListenersAddress) {
  std::optional<platform::Listener> listener = platform::listen_on_loopback(0);
  ASSERT_TRUE(listener);
#ifdef _WIN32
  BOOL exclusive = FALSE;
  int size = sizeof(exclusive);
  ASSERT_EQ(::getsockopt(static_cast<SOCKET>(listener->native_handle()), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                         reinterpret_cast<char*>(&exclusive), &size),
            0);
  EXPECT_TRUE(exclusive) << "the listener does not claim its address exclusively";
#endif
  struct Row {
    const char* name;
    std::vector<int> options;
  };
  const Row rows[] = {
      {"no option", {}},
      {"SO_REUSEADDR", {SO_REUSEADDR}},
#ifndef _WIN32
      {"SO_REUSEADDR and SO_REUSEPORT", {SO_REUSEADDR, SO_REUSEPORT}},
#endif
  };
  for (const Row& row : rows) EXPECT_FALSE(another_socket_binds(listener->port(), row.options)) << row.name;
  std::optional<platform::Stream> client = platform::connect_to_loopback(listener->port());
  ASSERT_TRUE(client);
  EXPECT_TRUE(listener->accept());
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
