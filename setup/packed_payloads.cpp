#include "setup/packed_payloads.h"

#include <lzma.h>

#include <cstdint>
#include <utility>

namespace zelk::setup {
namespace {

// The payloads are packed with a 1 MiB dictionary, for which the decoder needs a little over 1 MiB;
// a stream that asks for far more is none of ours.
constexpr std::uint64_t memory_limit = 16u << 20;

}  // namespace

std::optional<std::string> unpack_payload(std::string_view packed) {
  lzma_stream stream = LZMA_STREAM_INIT;
  if (lzma_stream_decoder(&stream, memory_limit, 0) != LZMA_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<const std::uint8_t*>(packed.data());
  stream.avail_in = packed.size();
  // Programs pack to about a third; the buffer doubles when that guess is short.
  std::string bytes(3 * packed.size() + 4096, '\0');
  lzma_ret result = LZMA_OK;
  while (result == LZMA_OK) {
    if (stream.total_out == bytes.size()) bytes.resize(2 * bytes.size());
    stream.next_out = reinterpret_cast<std::uint8_t*>(bytes.data()) + stream.total_out;
    stream.avail_out = bytes.size() - stream.total_out;
    result = lzma_code(&stream, LZMA_FINISH);
  }
  // Without LZMA_CONCATENATED the decoder stops at the stream's end: bytes left after it are refused.
  const bool whole = result == LZMA_STREAM_END && stream.avail_in == 0;
  bytes.resize(stream.total_out);
  lzma_end(&stream);
  if (!whole) return std::nullopt;
  return bytes;
}

std::optional<UnpackedPayloads> unpack_payloads(const InstallerPayloads& packed) {
  std::optional<std::string> loader = unpack_payload(packed.loader);
  std::optional<std::string> program = unpack_payload(packed.program);
  if (!loader || !program) return std::nullopt;
  return UnpackedPayloads{std::move(*loader), std::move(*program)};
}

}  // namespace zelk::setup
