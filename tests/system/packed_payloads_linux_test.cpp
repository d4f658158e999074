// The installer's unpacking, against streams that the system's liblzma packs here as the build
// packs the payloads (x86 filter, LZMA2, CRC32). Linux only: the mingw liblzma the installer
// links has no encoder; under Wine the installer tests check the unpacked files byte for byte.
#include "setup/packed_payloads.h"

#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdint>
#include <random>

namespace zelk::setup {
namespace {

std::string pack(const std::string& bytes, std::uint32_t dictionary = 1u << 20) {
  lzma_options_lzma options;
  EXPECT_FALSE(lzma_lzma_preset(&options, 9 | LZMA_PRESET_EXTREME));
  options.dict_size = dictionary;
  lzma_filter filters[] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  std::string packed(lzma_stream_buffer_bound(bytes.size()), '\0');
  std::size_t size = 0;
  const lzma_ret result = lzma_stream_buffer_encode(filters, LZMA_CHECK_CRC32, nullptr,
                                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                                    reinterpret_cast<std::uint8_t*>(packed.data()), &size, packed.size());
  EXPECT_EQ(result, LZMA_OK);
  packed.resize(size);
  return packed;
}

std::string random_bytes(std::size_t size) {
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

TEST(UnpackPayload, GivesBackWhatWasPacked) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"one byte", "M"},
      {"random bytes, which do not shrink", random_bytes(300000)},
      // Packs to under a kilobyte: the output buffer has to grow many times.
      {"4 MiB of zeros", std::string(4u << 20, '\0')},
      {"text with call-like bytes for the x86 filter", std::string(100000, '\xe8') + "MZ"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> unpacked = unpack_payload(pack(c.bytes));
    ASSERT_TRUE(unpacked) << c.name;
    EXPECT_EQ(*unpacked, c.bytes) << c.name;
  }
}

TEST(UnpackPayload, RefusesWhatIsNotOneIntactStream) {
  const std::string file = random_bytes(20000) + std::string(20000, 'Z');
  const std::string packed = pack(file);
  std::string flipped = packed;
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x04);
  std::string bad_check = packed;
  // The block's CRC32 ends where the index begins; the 12-byte footer gives the index's size as
  // (stored value + 1) * 4, the stored value little-endian at its bytes 4 to 7.
  const std::size_t footer = packed.size() - 12;
  std::uint32_t stored = 0;
  for (int i = 3; i >= 0; --i) stored = (stored << 8) | static_cast<std::uint8_t>(packed[footer + 4 + i]);
  const std::size_t index_start = footer - (stored + 1) * 4;
  bad_check[index_start - 1] = static_cast<char>(bad_check[index_start - 1] ^ 0x01);
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"empty", ""},
      {"the file itself", file},
      {"cut short by one byte", packed.substr(0, packed.size() - 1)},
      {"only its first half", packed.substr(0, packed.size() / 2)},
      {"a flipped bit inside", flipped},
      {"a wrong check value", bad_check},
      {"followed by stream padding", packed + std::string(4, '\0')},
      {"followed by a second stream", packed + pack("x")},
      {"asking for a 64 MiB dictionary", pack(file, 64u << 20)},
  };
  for (const auto& c : cases) EXPECT_FALSE(unpack_payload(c.input)) << c.name;
}

TEST(UnpackPayloads, GivesBothOrNeither) {
  const std::string loader = random_bytes(5000);
  const std::string program = "MZ" + random_bytes(9000);
  const std::optional<UnpackedPayloads> both = unpack_payloads({pack(loader), pack(program)});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->loader, loader);
  EXPECT_EQ(both->program, program);
  EXPECT_EQ(both->views().program, program);

  const std::string packed_program = pack(program);
  EXPECT_FALSE(unpack_payloads({pack(loader), packed_program.substr(0, packed_program.size() - 1)}));
  EXPECT_FALSE(unpack_payloads({"", pack(program)}));
}

}  // namespace
}  // namespace zelk::setup
