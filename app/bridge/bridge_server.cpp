#include "app/bridge/bridge_server.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "app/bridge/connection_step.h"
#include "app/bridge/deadline_list.h"

namespace zelk {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t listener_token = 0;
// After a failed accept (no file descriptors left, say): the listener rests this long instead of
// waking the loop again at once.
constexpr std::chrono::milliseconds accept_pause{10};

class BridgeLoop {
 public:
  BridgeLoop(platform::Listener& listener, const EventLoopProxy& proxy, const ServiceOrigin& origin, std::size_t cap)
      : listener_(listener), proxy_(proxy), origin_(origin), cap_(std::max<std::size_t>(cap, 1)) {}

  void run(const std::atomic<bool>& stop) {
    if (!poller_.valid() || !listener_.set_nonblocking()) return;
    (void)listener_.defer_accept_until_data();
    if (!poller_.add(listener_.native_handle(), listener_token, platform::Interest::read)) return;
    std::vector<platform::Readiness> ready;
    while (!stop.load()) {
      if (!poller_.wait(wait_time(), ready)) return;
      for (const platform::Readiness& event : ready) {
        if (event.token == listener_token) {
          accept_waiting();
        } else {
          handle(event);
        }
      }
      expire();
    }
    while (!open_.empty()) close(open_.begin()->first);
    poller_.remove(listener_.native_handle());
  }

 private:
  struct Open {
    platform::Stream stream;
    std::optional<BridgeConnection> connection;
    platform::Interest interest = platform::Interest::read;
  };

  std::chrono::milliseconds wait_time() const {
    std::optional<Clock::time_point> next = deadlines_.earliest();
    if (accept_resumes_ && (!next || *accept_resumes_ < *next)) next = accept_resumes_;
    if (!next) return std::chrono::milliseconds(-1);
    // Rounded up, so the wait never ends just before a deadline and spins.
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()), std::chrono::milliseconds(0));
  }

  void accept_waiting() {
    for (;;) {
      platform::Accepted accepted = listener_.accept_now();
      if (accepted.status == platform::AcceptStatus::would_block) return;
      if (accepted.status == platform::AcceptStatus::failed) {
        (void)poller_.change(listener_.native_handle(), listener_token, platform::Interest::none);
        accept_resumes_ = Clock::now() + accept_pause;
        return;
      }
      admit(std::move(accepted.stream));
    }
  }

  // What has arrived with the connection is read at once: a request that is there whole is answered
  // and closed without a wake, a poller entry or a deadline of its own. Only one that has to wait
  // counts against the cap.
  void admit(platform::Stream stream) {
    std::unique_ptr<Open> entry = take_spare();
    entry->stream = std::move(stream);
    const Clock::time_point now = Clock::now();
    entry->connection.emplace(origin_, now);
    const ConnectionWants wants = entry->connection->on_readable(entry->stream, proxy_, now);
    if (wants == ConnectionWants::close) return give_back(std::move(entry));
    if (open_.size() >= cap_ && !evict_one()) return give_back(std::move(entry));  // the new one is closed
    entry->interest = interest_for(wants);
    const std::uint64_t id = next_id_++;
    if (!poller_.add(entry->stream.native_handle(), id, entry->interest)) return give_back(std::move(entry));
    deadlines_.set(id, entry->connection->deadline());
    open_.emplace(id, std::move(entry));
  }

  // Entries are kept for reuse, each with room for its line buffer, so a busy loop allocates little.
  std::unique_ptr<Open> take_spare() {
    if (spare_.empty()) return std::make_unique<Open>();
    std::unique_ptr<Open> entry = std::move(spare_.back());
    spare_.pop_back();
    return entry;
  }
  void give_back(std::unique_ptr<Open> entry) {
    poller_.forget(entry->stream.native_handle());
    entry->stream.close();
    entry->connection.reset();
    if (spare_.size() < max_spares) spare_.push_back(std::move(entry));
  }

  static platform::Interest interest_for(ConnectionWants wants) {
    return wants == ConnectionWants::write ? platform::Interest::write : platform::Interest::read;
  }

  // The oldest connection whose request is incomplete goes first, then the oldest lingering one; a
  // response still being written is never cut.
  bool evict_one() {
    for (const bool incomplete_only : {true, false}) {
      for (const auto& [id, entry] : open_) {
        const bool evictable =
            incomplete_only ? !entry->connection->request_complete() : entry->connection->lingering();
        if (evictable) {
          close(id);
          return true;
        }
      }
    }
    return false;
  }

  void handle(const platform::Readiness& event) {
    const auto found = open_.find(event.token);
    if (found == open_.end()) return;  // closed earlier in this round
    Open& entry = *found->second;
    const Clock::time_point now = Clock::now();
    ConnectionWants wants = entry.interest == platform::Interest::write ? ConnectionWants::write : ConnectionWants::read;
    if (wants == ConnectionWants::write && event.writable) {
      wants = entry.connection->on_writable(entry.stream, proxy_, now);
    } else if (wants == ConnectionWants::read && event.readable) {
      wants = entry.connection->on_readable(entry.stream, proxy_, now);
    }
    apply(event.token, entry, wants);
  }

  void apply(std::uint64_t id, Open& entry, ConnectionWants wants) {
    if (wants == ConnectionWants::close) return close(id);
    const platform::Interest interest = interest_for(wants);
    if (interest != entry.interest && poller_.change(entry.stream.native_handle(), id, interest)) {
      entry.interest = interest;
    }
    deadlines_.set(id, entry.connection->deadline());
  }

  void close(std::uint64_t id) {
    const auto found = open_.find(id);
    if (found == open_.end()) return;
    deadlines_.erase(id);
    std::unique_ptr<Open> entry = std::move(found->second);
    open_.erase(found);
    give_back(std::move(entry));
  }

  void expire() {
    const Clock::time_point now = Clock::now();
    if (accept_resumes_ && *accept_resumes_ <= now) {
      accept_resumes_.reset();
      (void)poller_.change(listener_.native_handle(), listener_token, platform::Interest::read);
    }
    while (const std::optional<std::uint64_t> id = deadlines_.take_due(now)) {
      const auto found = open_.find(*id);
      if (found == open_.end()) continue;
      Open& entry = *found->second;
      apply(*id, entry, entry.connection->on_deadline(proxy_));
    }
  }

  platform::Listener& listener_;
  const EventLoopProxy& proxy_;
  const ServiceOrigin& origin_;
  const std::size_t cap_;
  platform::Poller poller_;
  // In the order they were accepted: ids only grow.
  std::map<std::uint64_t, std::unique_ptr<Open>> open_;
  DeadlineList deadlines_;
  std::uint64_t next_id_ = listener_token + 1;
  std::optional<Clock::time_point> accept_resumes_;
  static constexpr std::size_t max_spares = 64;
  std::vector<std::unique_ptr<Open>> spare_;
};

}  // namespace

std::size_t bridge_connection_cap_below(std::optional<std::size_t> file_limit) {
  if (!file_limit) return bridge_connection_cap;
  return std::clamp<std::size_t>(*file_limit / 2, 1, bridge_connection_cap);
}

void serve_bridge_connections(platform::Listener& listener, const EventLoopProxy& proxy, const ServiceOrigin& origin,
                              std::size_t cap, const std::atomic<bool>& stop) {
  BridgeLoop(listener, proxy, origin, cap).run(stop);
}

void run_bridge_server(EventLoopProxy proxy, platform::Listener listener, ServiceOrigin origin) {
  const std::atomic<bool> never{false};
  const std::size_t cap = bridge_connection_cap_below(platform::open_file_limit());
  for (;;) {
    serve_bridge_connections(listener, proxy, origin, cap, never);
    // Only when the system refused the event loop; try again later rather than spin.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

}  // namespace zelk
