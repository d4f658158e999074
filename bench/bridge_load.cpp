// Load client: N exchanges, each a preflight and then a POST /open from an allowed origin, one
// connection per request, from CLIENTS threads at once (each one exchange after the other; 1 by
// default). Reports requests per second and latency percentiles of whole requests (connect to the
// server's close).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"

namespace {

using clock_type = std::chrono::steady_clock;

// request() searches the answer for the start of this origin, so the two must change together.
const std::string preflight =
    "OPTIONS /open HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://cfx-nui-zelk-bench\r\n"
    "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: x-zelk\r\n"
    "Access-Control-Request-Private-Network: true\r\n\r\n";
const std::string open_post =
    "POST /open HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://cfx-nui-zelk-bench\r\nx-zelk: 1\r\n"
    "Content-Length: 0\r\n\r\n";

// True when the whole answer arrived, ended cleanly and says 204.
bool request(std::uint16_t port, const std::string& bytes) {
  std::optional<zelk::platform::Stream> stream = zelk::platform::connect_to_loopback(port);
  if (!stream || !stream->write_all(bytes)) return false;
  char buffer[2048];
  std::string answer;
  // An answer can come in several pieces, so they are gathered until the server closes the
  // connection. A status other than data or end fails the request, even if a full 204 had already
  // arrived.
  for (;;) {
    const zelk::platform::Received got = stream->receive(buffer, sizeof(buffer));
    if (got.status == zelk::platform::ReceiveStatus::end) break;
    if (got.status != zelk::platform::ReceiveStatus::data) return false;
    answer.append(buffer, got.size);
  }
  // The origin is matched only up to "cfx-nui-" and the status line only up to the code, so any
  // reason phrase passes.
  return answer.rfind("HTTP/1.1 204 ", 0) == 0 &&
         answer.find("Access-Control-Allow-Origin: https://cfx-nui-") != std::string::npos;
}

// Needs a non-empty vector in ascending order. The rank is cut down to a whole index: with 200
// values, 0.50 reads index 100; the min keeps p = 1.0 at 199 instead of one past the end.
double percentile(std::vector<double>& sorted_us, double p) {
  const std::size_t at = std::min(sorted_us.size() - 1, static_cast<std::size_t>(p * double(sorted_us.size())));
  return sorted_us[at];
}

}  // namespace

struct Tally {
  std::vector<double> latencies_us;
  int failures = 0;
};

void run_exchanges(std::uint16_t port, int exchanges, Tally& tally) {
  tally.latencies_us.reserve(static_cast<std::size_t>(exchanges) * 2);
  for (int i = 0; i < exchanges; ++i) {
    for (const std::string* bytes : {&preflight, &open_post}) {
      const clock_type::time_point before = clock_type::now();
      if (!request(port, *bytes)) ++tally.failures;
      tally.latencies_us.push_back(std::chrono::duration<double, std::micro>(clock_type::now() - before).count());
    }
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PORT EXCHANGES [LABEL [CLIENTS]]\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int exchanges = std::atoi(argv[2]);
  const char* label = argc > 3 ? argv[3] : "server";
  const int clients = std::max(1, argc > 4 ? std::atoi(argv[4]) : 1);
  std::vector<Tally> tallies(static_cast<std::size_t>(clients));
  const clock_type::time_point start = clock_type::now();
  {
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
      const int share = exchanges / clients + (c < exchanges % clients ? 1 : 0);
      threads.emplace_back(run_exchanges, port, share, std::ref(tallies[static_cast<std::size_t>(c)]));
    }
    for (std::thread& thread : threads) thread.join();
  }
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();
  std::vector<double> latencies_us;
  int failures = 0;
  for (const Tally& tally : tallies) {
    latencies_us.insert(latencies_us.end(), tally.latencies_us.begin(), tally.latencies_us.end());
    failures += tally.failures;
  }
  if (latencies_us.empty()) return 2;
  std::sort(latencies_us.begin(), latencies_us.end());
  std::printf("%-8s clients %d  requests %zu  failures %d  %.0f requests/s  p50 %.1f us  p99 %.1f us  max %.1f us\n",
              label, clients, latencies_us.size(), failures, double(latencies_us.size()) / seconds,
              percentile(latencies_us, 0.50), percentile(latencies_us, 0.99), latencies_us.back());
  return failures == 0 ? 0 : 1;
}
