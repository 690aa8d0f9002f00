// The start of a demo: its 8-byte stamp, and the header of every frame after it: three
// var-u32s (the command word with the compression bit, the tick, the payload size). One
// reading of both serves the file reader, the in-memory frame walks and the module's passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "tessel/stream/reader/demo_frame.h"

namespace tessel::stream {

enum class DemoStamp : uint8_t {
  Source2,  // "PBDEMS2\0"
  Source1,  // "HL2DEMO\0", the older engine's demos
  Unknown,  // anything else, or fewer than 8 bytes
};
DemoStamp demo_stamp(std::span<const uint8_t> first_bytes);

struct FrameHeader {
  uint32_t command = 0;  // compression bit cleared; may exceed kMaxDemoCommand
  uint32_t tick = 0;
  uint32_t size = 0;     // payload bytes
  bool compressed = false;

  bool known_command() const { return command <= kMaxDemoCommand; }
};

// Reads a frame header from `next_byte`, a callable giving the next byte or nothing at the end
// of the data. A var-u32 takes at most five bytes; the fifth adds its low four bits at bit 28
// and ends the number. Nothing when the data ends inside the header.
template <class NextByte>
std::optional<FrameHeader> read_frame_header(NextByte&& next_byte) {
  uint32_t values[3];
  for (uint32_t& value : values) {
    value = 0;
    for (uint32_t i = 0; i < 5; ++i) {
      const std::optional<uint8_t> byte = next_byte();
      if (!byte) return std::nullopt;
      value |= static_cast<uint32_t>(*byte & 0x7Fu) << (7 * i);
      if ((*byte & 0x80u) == 0) break;
    }
  }
  FrameHeader h;
  h.command = values[0] & ~kCompressedFlag;
  h.compressed = (values[0] & kCompressedFlag) != 0;
  h.tick = values[1];
  h.size = values[2];
  return h;
}

// The frame header at the start of `data`, and in `length` the bytes it took (3 to 15).
std::optional<FrameHeader> read_frame_header(std::span<const uint8_t> data, size_t& length);

}  // namespace tessel::stream
