/*
 * Plays a scripted peer to code that talks through a platform::ByteStream, without a socket.
 * Receiving walks through the chunks by a chunk index and an offset into that chunk; once they run
 * out, every further call reports the final status. Writes, the send shutdown and time-outs are
 * recorded for the test to inspect, and two switches make writes or time-outs report failure.
 */
#pragma once
// An in-memory connection for the bridge tests and the fuzz target: the client's bytes come in
// chunks (one receive each at most), followed by the end of the stream, a time-out or an error.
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
    // A chunk larger than the buffer is spread over several calls: 10 bytes read with a capacity
    // of 4 arrive as 4, 4 and 2.
    const std::size_t size = std::min(capacity, chunk.size() - offset_);
    std::copy_n(chunk.data() + offset_, size, buffer);
    offset_ += size;
    consumed_ += size;
    return {platform::ReceiveStatus::data, size};
  }
  bool write_all(std::string_view bytes) override {
    // A write after the shutdown leaves no trace, while one after fail_writes is still recorded
    // and counted although it returns false.
    if (shut_down_) return false;
    written_ += bytes;
    ++writes_;
    return write_succeeds_;
  }
  void shutdown_send() override { shut_down_ = true; }
  bool set_receive_timeout(std::chrono::milliseconds timeout) override {
    timeouts_.push_back(timeout);
    return timeouts_succeed_;
  }

  void fail_writes() { write_succeeds_ = false; }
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
  bool timeouts_succeed_ = true;
  bool shut_down_ = false;
  std::vector<std::chrono::milliseconds> timeouts_;
};

}  // namespace zelk::testing
