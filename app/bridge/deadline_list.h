#pragma once
// The one timer list of the bridge's event loop: each connection's next deadline, kept sorted, so a
// wait ends at the earliest and only the connections due then are visited.
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace zelk {

class DeadlineList {
 public:
  using Clock = std::chrono::steady_clock;

  // Replaces the connection's deadline, if it had one.
  void set(std::uint64_t id, Clock::time_point at) {
    const auto found = at_.find(id);
    if (found != at_.end() && found->second == at) return;
    erase(id);
    due_.emplace(at, id);
    at_.emplace(id, at);
  }
  void erase(std::uint64_t id) {
    const auto found = at_.find(id);
    if (found == at_.end()) return;
    due_.erase({found->second, id});
    at_.erase(found);
  }
  std::optional<Clock::time_point> earliest() const {
    if (due_.empty()) return std::nullopt;
    return due_.begin()->first;
  }
  // The connection whose deadline is the earliest, when it is at or before `now`; it leaves the list.
  std::optional<std::uint64_t> take_due(Clock::time_point now) {
    if (due_.empty() || due_.begin()->first > now) return std::nullopt;
    const std::uint64_t id = due_.begin()->second;
    erase(id);
    return id;
  }
  std::size_t size() const { return at_.size(); }

 private:
  std::set<std::pair<Clock::time_point, std::uint64_t>> due_;
  std::unordered_map<std::uint64_t, Clock::time_point> at_;
};

}  // namespace zelk
