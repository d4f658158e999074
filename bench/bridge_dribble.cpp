// The flood one unprivileged local process can make: CONNECTIONS connections, each dripping a
// header byte every 300 ms, each one the server closes replaced at once. While it runs: three
// in-game POSTs and a second start's handoff line, each with the time until it was answered (or
// written), or that it was not within 10 s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/net.h"
#include "tests/bridge/dribbling_flood.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr std::chrono::seconds patience{10};

const std::string pair_post =
    "POST /pair/Bench-1 HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://cfx-nui-zelk-bench\r\nx-zelk: 1\r\n"
    "Content-Length: 0\r\n\r\n";

// Sends `bytes` on a fresh connection and, with `answered`, reads to the end; true when that worked.
bool attempt(std::uint16_t port, const std::string& bytes, bool answered) {
  std::optional<zelk::platform::Stream> stream = zelk::platform::connect_to_loopback(port);
  if (!stream || !stream->write_all(bytes)) return false;
  if (!answered) return true;
  (void)stream->set_receive_timeout(patience);
  std::string answer;
  char buffer[2048];
  for (;;) {
    const zelk::platform::Received got = stream->receive(buffer, sizeof(buffer));
    if (got.status == zelk::platform::ReceiveStatus::end) return answer.rfind("HTTP/1.1 204 ", 0) == 0;
    if (got.status != zelk::platform::ReceiveStatus::data) return false;
    answer.append(buffer, got.size);
  }
}

// The attempt on a thread of its own, so that a connect the system keeps retrying cannot hold us.
void timed(const char* what, std::uint16_t port, const std::string& bytes, bool answered) {
  auto done = std::make_shared<std::promise<bool>>();
  std::future<bool> result = done->get_future();
  const clock_type::time_point start = clock_type::now();
  std::thread([=] { done->set_value(attempt(port, bytes, answered)); }).detach();
  if (result.wait_for(patience) != std::future_status::ready) {
    std::printf("%s: nothing within %lld s\n", what, static_cast<long long>(patience.count()));
  } else {
    const double ms = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
    std::printf("%s: %s after %.1f ms\n", what, result.get() ? (answered ? "answered 204" : "written") : "failed", ms);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PORT CONNECTIONS\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const auto connections = static_cast<std::size_t>(std::atoi(argv[2]));
  {
    auto* flood = new zelk::testing::DribblingFlood(port, connections, std::chrono::milliseconds(300));
    const clock_type::time_point start = clock_type::now();
    // A server whose backlog is full keeps the flood's own connects waiting.
    while (!flood->holding() && clock_type::now() - start < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the server sheds and the flood replaces
    std::printf("%s %zu connections, %zu replaced so far\n", flood->holding() ? "holding" : "still opening",
                connections, flood->replaced());
    std::fflush(stdout);
    for (const char* what : {"in-game POST 1", "in-game POST 2", "in-game POST 3"}) timed(what, port, pair_post, true);
    timed("handoff line", port, "https://zelkvoice.app/#Bench-2\n", false);
    std::printf("replaced %zu, refused connects %zu\n", flood->replaced(), flood->refused());
    std::fflush(stdout);
  }
  // Threads of attempts that never ended may still wait; the flood ends with the process.
  std::_Exit(0);
}
