// Holds connections open against the bridge server: each sends a request line and then one byte of
// an endless header every 100 ms, so the server keeps it until the request's deadline. Prints a line
// once all are connected, so the caller can read the server's open files and memory while they hang.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/net.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s PORT CONNECTIONS MILLISECONDS\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<std::uint16_t>(std::atoi(argv[1]));
  const int count = std::atoi(argv[2]);
  const std::chrono::milliseconds hold(std::atoi(argv[3]));
  std::vector<zelk::platform::Stream> held;
  for (int i = 0; i < count; ++i) {
    std::optional<zelk::platform::Stream> stream = zelk::platform::connect_to_loopback(port);
    if (!stream || !stream->write_all("OPTIONS / HTTP/1.1\r\nX-Held: ")) continue;
    held.push_back(std::move(*stream));
  }
  std::printf("holding %zu connections\n", held.size());
  std::fflush(stdout);
  const auto end = std::chrono::steady_clock::now() + hold;
  while (std::chrono::steady_clock::now() < end) {
    // A connection the server has dropped fails its write; the others keep dripping.
    for (zelk::platform::Stream& stream : held) (void)stream.write_all("h");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}
