// Where each frame of a demo lies (header bytes, payload bytes), read straight from the bytes
// without decompressing: lets tests cut or corrupt a demo at a chosen frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vantora::testing {

struct FrameSpan {
  uint32_t command = 0;  // compression bit cleared
  bool compressed = false;
  uint32_t tick = 0;
  uint64_t offset = 0;          // first byte of the frame header
  uint64_t payload_offset = 0;  // first payload byte
  uint64_t payload_size = 0;    // as stored
  uint64_t end() const { return payload_offset + payload_size; }
};

// The frames from byte 16 on, in order. Stops at the first header that does not fit the
// bytes left (a truncated demo then lists its complete frames only).
std::vector<FrameSpan> frame_spans(std::span<const uint8_t> demo);

}  // namespace vantora::testing
