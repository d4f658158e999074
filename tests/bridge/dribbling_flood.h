#pragma once
// What one unprivileged local process can do to the bridge: hold many connections open, each
// dripping one byte of a request that never ends now and then, and replace each one the server
// closes at once.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/net.h"

namespace zelk::testing {

class DribblingFlood {
 public:
  DribblingFlood(std::uint16_t port, std::size_t connections, std::chrono::milliseconds every)
      : port_(port), connections_(connections), every_(every) {
    thread_ = std::thread([this] { run(); });
  }
  ~DribblingFlood() {
    stop_.store(true);
    thread_.join();
  }
  DribblingFlood(const DribblingFlood&) = delete;
  DribblingFlood& operator=(const DribblingFlood&) = delete;

  // Every connection has been opened once.
  bool holding() const { return holding_.load(); }
  // Connections the server closed and the flood opened again.
  std::size_t replaced() const { return replaced_.load(); }
  // Connections that could not be opened again (a refused connect).
  std::size_t refused() const { return refused_.load(); }

 private:
  struct Client {
    platform::Stream stream;
    std::size_t sent = 0;
  };

  void run() {
    platform::Poller poller;
    std::unordered_map<std::uint64_t, Client> open;
    std::uint64_t next = 1;
    const auto open_one = [&] {
      std::optional<platform::Stream> stream = platform::connect_to_loopback(port_);
      if (!stream || !poller.add(stream->native_handle(), next, platform::Interest::read)) {
        refused_.fetch_add(1);
        return;
      }
      open.emplace(next++, Client{std::move(*stream)});
    };
    const auto replace = [&](std::uint64_t id) {
      const auto found = open.find(id);
      if (found == open.end()) return;
      poller.remove(found->second.stream.native_handle());
      open.erase(found);
      replaced_.fetch_add(1);
      open_one();
    };
    for (std::size_t i = 0; i < connections_ && !stop_.load(); ++i) open_one();
    holding_.store(true);
    std::vector<platform::Readiness> ready;
    auto next_drip = std::chrono::steady_clock::now() + every_;
    while (!stop_.load()) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(next_drip - std::chrono::steady_clock::now());
      // A short wait, so the flood sees its stop soon.
      if (!poller.wait(std::clamp(left, std::chrono::milliseconds(0), std::chrono::milliseconds(50)), ready)) return;
      for (const platform::Readiness& event : ready) replace(event.token);
      if (std::chrono::steady_clock::now() < next_drip) continue;
      next_drip += every_;
      std::vector<std::uint64_t> failed;
      for (auto& [id, client] : open) {
        const std::string_view request = "OPTIONS /open HTTP/1.1\r\nX-Padding: ";
        const char byte = client.sent < request.size() ? request[client.sent] : 'x';
        if (client.stream.write_all(std::string_view(&byte, 1))) {
          ++client.sent;
        } else {
          failed.push_back(id);
        }
      }
      for (const std::uint64_t id : failed) replace(id);
    }
  }

  const std::uint16_t port_;
  const std::size_t connections_;
  const std::chrono::milliseconds every_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> holding_{false};
  std::atomic<std::size_t> replaced_{0};
  std::atomic<std::size_t> refused_{0};
  std::thread thread_;
};

}  // namespace zelk::testing
