// Flood: many connections of garbage, cut-off requests, over-long lines and silent clients, from
// several threads at once; then one preflight that must still be answered. The caller watches the
// server's open files and memory around it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace {

// kinds counts the kinds and sizes the arrays below. silent must stay directly before it, since
// kind_of cycles through everything in front of silent.
enum Kind { garbage, over_long_line, cut_off_request, header_flood, close_at_once, silent, kinds };
const char* const kind_names[kinds] = {"garbage",     "over-long line",    "cut-off request",
                                       "41+ headers", "connect-and-close", "silent until dropped"};

// Silent clients each hold a connection slot until the first byte's deadline; a handful shows the drop.
constexpr int silent_every = 2500;

std::string random_bytes(std::mt19937& random, std::size_t size) {
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// The last index of each block of 2500 is silent, the rest rotate through the five other kinds:
// 2499 is silent, 7 gives 7 % 5 = 2, cut_off_request. Below 2500 connections no client is silent.
Kind kind_of(int index) {
  if (index % silent_every == silent_every - 1) return silent;
  return static_cast<Kind>(index % (kinds - 1));
}

// A write can fail when the server drops the client midway, so the results are ignored. A failed
// connection returns early and is not reported.
void run_one(std::uint16_t port, int index, std::mt19937& random) {
  std::optional<zelk::platform::Stream> stream = zelk::platform::connect_to_loopback(port);
  if (!stream) return;
  switch (kind_of(index)) {
    case garbage:
      (void)stream->write_all(random_bytes(random, 1 + random() % 3000) + "\n");
      break;
    case over_long_line:
      (void)stream->write_all(std::string(9000 + random() % 20000, 'x'));
      break;
    case cut_off_request:
      (void)stream->write_all("POST /pair/abc HTTP/1.1\r\nOrigin: nui://flood\r\nx-ze");
      break;
    case header_flood: {
      std::string request = "OPTIONS / HTTP/1.1\r\n";
      for (int i = 0; i < 100; ++i) request += "X-Filler-" + std::to_string(i) + ": " + std::string(50, 'f') + "\r\n";
      (void)stream->write_all(request + "\r\n");
      break;
    }
    case close_at_once:
      break;
    // Sends nothing and waits for the server to act; the receive timeout is there to keep a worker
    // from hanging on a server that never does.
    case silent: {
      (void)stream->set_receive_timeout(std::chrono::seconds(10));
      char buffer[64];
      (void)stream->receive(buffer, sizeof(buffer));
      break;
    }
    case kinds:
      break;
  }
}

bool answers(std::uint16_t port) {
  std::optional<zelk::platform::Stream> stream = zelk::platform::connect_to_loopback(port);
  if (!stream) return false;
  (void)stream->set_receive_timeout(std::chrono::seconds(10));
  if (!stream->write_all("OPTIONS / HTTP/1.1\r\nOrigin: nui://flood\r\n\r\n")) return false;
  char buffer[1024];
  const zelk::platform::Received got = stream->receive(buffer, sizeof(buffer));
  // rfind from position 0 tests for a prefix only. One receive is made, so the whole status line
  // has to be in the first piece.
  return got.status == zelk::platform::ReceiveStatus::data &&
         std::string(buffer, got.size).rfind("HTTP/1.1 204 No Content\r\n", 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PORT CONNECTIONS [THREADS]\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int connections = std::atoi(argv[2]);
  const int threads = argc > 3 ? std::atoi(argv[3]) : 16;
  std::atomic<int> next{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    // t is copied because the loop changes it while threads start; the rest is shared by reference
    // and outlives the threads through the joins below.
    workers.emplace_back([&, t] {
      std::mt19937 random(static_cast<std::mt19937::result_type>(t + 1));
      // Each index is handed out once, to whichever thread asks first, so the bytes sent for an
      // index can differ between runs despite the fixed seeds.
      for (int index = next++; index < connections; index = next++) run_one(port, index, random);
    });
  }
  for (std::thread& worker : workers) worker.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Counted again from the indexes, so failed connections are included. For 5000 connections: 2
  // silent, 998 connect-and-close, 1000 of each other kind.
  int counts[kinds] = {};
  for (int index = 0; index < connections; ++index) ++counts[kind_of(index)];
  std::printf("flood: %d connections from %d threads in %.1f s:", connections, threads, seconds);
  for (int k = 0; k < kinds; ++k) std::printf(" %s %d%s", kind_names[k], counts[k], k + 1 < kinds ? "," : "\n");
  const bool ok = answers(port);
  std::printf("flood: server %s a preflight afterwards\n", ok ? "answers" : "does NOT answer");
  return ok ? 0 : 1;
}
