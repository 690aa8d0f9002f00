/*
 * Walks a demo from header to header, stepping over each payload by its stored size.
 */
#include "tests/support/demo_builder/frame_layout.h"

#include <optional>

#include "tessel/stream/reader/frame_header.h"

namespace vantora::testing {

std::vector<FrameSpan> frame_spans(std::span<const uint8_t> demo) {
  std::vector<FrameSpan> frames;
  uint64_t pos = 16;
  while (pos < demo.size()) {
    FrameSpan f;
    f.offset = pos;
    size_t length = 0;
    const auto header = tessel::stream::read_frame_header(demo.subspan(pos), length);
    // Tested before anything is recorded, so an incomplete frame is left out whole; a payload that
    // ends exactly at the last byte still counts.
    if (!header || pos + length + header->size > demo.size()) break;
    pos += length;
    f.command = header->command;
    f.compressed = header->compressed;
    f.tick = header->tick;
    f.payload_offset = pos;
    f.payload_size = header->size;
    pos += header->size;
    frames.push_back(f);
  }
  return frames;
}

}  // namespace vantora::testing
