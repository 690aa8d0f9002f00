// Treats the input as a demo file and walks every frame to the end, decompressing payloads,
// through a sized source and through an unsized source with short reads; then reads the
// file-info frame the header points to. Must neither crash nor hang nor over-allocate.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/reader/replay_info_reader.h"
#include "tessel/stream/reader/seekable_reader.h"

using tessel::stream::DemoFrame;
using tessel::stream::MemorySource;
using tessel::stream::SeekableReader;

namespace {

void walk(std::span<const uint8_t> bytes, size_t max_read, bool sized, bool raw) {
  auto reader = SeekableReader::create(std::make_unique<MemorySource>(bytes, max_read, sized));
  if (!reader.has_value()) return;
  if (bytes.size() >= tessel::stream::kDemoHeaderSize && !reader->seek(tessel::stream::kDemoHeaderSize).has_value()) {
    return;
  }
  DemoFrame frame;
  // Every frame consumes at least three header bytes, so this loop ends.
  while (true) {
    auto got = raw ? reader->read_next_raw_frame(frame) : reader->read_next_message(frame);
    if (!got.has_value() || !*got) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  walk(bytes, SIZE_MAX, true, false);
  walk(bytes, 7, false, false);
  walk(bytes, 3, true, true);
  if (size >= tessel::stream::kDemoHeaderSize) (void)tessel::stream::read_replay_info(bytes);
  return 0;
}
