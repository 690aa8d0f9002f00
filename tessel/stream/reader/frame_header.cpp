/*
 * Recognizes a demo by its first eight bytes and parses frame headers from memory, by feeding the
 * template reader one byte at a time from a span.
 */
#include "tessel/stream/reader/frame_header.h"

#include <cstring>

namespace tessel::stream {

DemoStamp demo_stamp(std::span<const uint8_t> first_bytes) {
  static constexpr uint8_t kSource1Magic[8] = {'H', 'L', '2', 'D', 'E', 'M', 'O', 0};
  // Keeps both memcmp calls inside the data.
  if (first_bytes.size() < sizeof kDemoMagic) return DemoStamp::Unknown;
  if (std::memcmp(first_bytes.data(), kDemoMagic, sizeof kDemoMagic) == 0) return DemoStamp::Source2;
  if (std::memcmp(first_bytes.data(), kSource1Magic, sizeof kSource1Magic) == 0) return DemoStamp::Source1;
  return DemoStamp::Unknown;
}

std::optional<FrameHeader> read_frame_header(std::span<const uint8_t> data, size_t& length) {
  size_t at = 0;
  auto header = read_frame_header([&]() -> std::optional<uint8_t> {
    if (at == data.size()) return std::nullopt;
    return data[at++];
  });
  // Set on failure too: it then counts the bytes consumed before the data ran out.
  length = at;
  return header;
}

}  // namespace tessel::stream
