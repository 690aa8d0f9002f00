#include "tests/support/demo_builder/frame_layout.h"

#include <optional>

namespace vantora::testing {
namespace {

std::optional<uint32_t> var_u32(std::span<const uint8_t> bytes, uint64_t& pos) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < 5; ++i) {
    if (pos >= bytes.size()) return std::nullopt;
    const uint8_t byte = bytes[pos++];
    value |= static_cast<uint32_t>(byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) return value;
  }
  return value;
}

}  // namespace

std::vector<FrameSpan> frame_spans(std::span<const uint8_t> demo) {
  std::vector<FrameSpan> frames;
  uint64_t pos = 16;
  while (pos < demo.size()) {
    FrameSpan f;
    f.offset = pos;
    auto word = var_u32(demo, pos);
    auto tick = var_u32(demo, pos);
    auto size = var_u32(demo, pos);
    if (!word || !tick || !size || pos + *size > demo.size()) break;
    f.command = *word & ~0x40u;
    f.compressed = (*word & 0x40u) != 0;
    f.tick = *tick;
    f.payload_offset = pos;
    f.payload_size = *size;
    pos += *size;
    frames.push_back(f);
  }
  return frames;
}

}  // namespace vantora::testing
