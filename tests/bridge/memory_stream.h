#pragma once
// An in-memory connection for the bridge tests and the fuzz target: the client's bytes come in
// chunks (one receive each at most), followed by the end of the stream, an error, or (`timed_out`)
// nothing more before the deadline. Sends can be made to take a few bytes at a time, or none.
#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net.h"

namespace zelk::testing {

class MemoryStream final : public platform::ByteStream {
 public:
  MemoryStream(std::vector<std::string> chunks, platform::ReceiveStatus finally)
      : chunks_(std::move(chunks)), finally_(finally) {}

  platform::Received receive(char* buffer, std::size_t capacity) override {
    ++receives_;
    while (next_ < chunks_.size() && offset_ == chunks_[next_].size()) ++next_, offset_ = 0;
    if (next_ == chunks_.size()) return {finally_, 0};
    const std::string& chunk = chunks_[next_];
    const std::size_t size = std::min(capacity, chunk.size() - offset_);
    std::copy_n(chunk.data() + offset_, size, buffer);
    offset_ += size;
    consumed_ += size;
    return {platform::ReceiveStatus::data, size};
  }
  bool write_all(std::string_view bytes) override {
    if (shut_down_) return false;
    written_ += bytes;
    ++writes_;
    return write_succeeds_;
  }
  platform::Sent send_now(std::string_view bytes) override {
    if (shut_down_ || !write_succeeds_) return {platform::SendStatus::failed, 0};
    if (stalled_) return {platform::SendStatus::would_block, 0};
    const std::size_t size = std::min(bytes.size(), send_limit_);
    written_.append(bytes.substr(0, size));
    ++writes_;
    return {platform::SendStatus::sent, size};
  }
  void shutdown_send() override { shut_down_ = true; }
  bool set_receive_timeout(std::chrono::milliseconds timeout) override {
    timeouts_.push_back(timeout);
    return timeouts_succeed_;
  }

  void fail_writes() { write_succeeds_ = false; }
  // Each send takes at most `bytes`.
  void limit_sends(std::size_t bytes) { send_limit_ = bytes; }
  // Sends take nothing: a client that does not read.
  void stall_sends() { stalled_ = true; }
  bool sends_stalled() const { return stalled_; }
  // Every chunk has been read and nothing more comes before the deadline.
  bool waits_for_deadline() const {
    std::size_t left = 0;
    for (std::size_t i = next_; i < chunks_.size(); ++i) left += chunks_[i].size() - (i == next_ ? offset_ : 0);
    return left == 0 && finally_ == platform::ReceiveStatus::timed_out;
  }
  void fail_timeouts() { timeouts_succeed_ = false; }
  const std::string& written() const { return written_; }
  int writes() const { return writes_; }
  bool shut_down() const { return shut_down_; }
  std::size_t consumed() const { return consumed_; }
  int receives() const { return receives_; }
  const std::vector<std::chrono::milliseconds>& timeouts() const { return timeouts_; }

 private:
  std::vector<std::string> chunks_;
  platform::ReceiveStatus finally_;
  std::size_t next_ = 0;
  std::size_t offset_ = 0;
  std::size_t consumed_ = 0;
  int receives_ = 0;
  std::string written_;
  int writes_ = 0;
  bool write_succeeds_ = true;
  std::size_t send_limit_ = static_cast<std::size_t>(-1);
  bool stalled_ = false;
  bool timeouts_succeed_ = true;
  bool shut_down_ = false;
  std::vector<std::chrono::milliseconds> timeouts_;
};

}  // namespace zelk::testing
