// Writes one demo frame (var-u32 command, tick, size, then the payload) to any ByteSink,
// optionally compressing the payload as a raw Snappy block.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tessel/error.h"
#include "tessel/stream/writer/byte_sink.h"

namespace tessel::stream {

// One frame, two sink writes (header, payload). With `compress` the payload is compressed
// and bit 0x40 is set on the command, even when the compressed form is not shorter.
// Returns header + payload bytes written. A sink error is returned unchanged; when it hits
// the payload the header bytes stay in the sink. `scratch` holds the compressed payload
// (capacity reused across calls).
Result<uint64_t> write_message_with_compression(ByteSink& sink, int32_t command, uint32_t tick,
                                                std::span<const uint8_t> payload, bool compress,
                                                std::vector<uint8_t>& scratch);

// A sink plus its reusable compression buffer: the frame writer of the demo writer.
class MessageWriter {
 public:
  explicit MessageWriter(ByteSink& sink) : sink_(&sink) {}

  Result<uint64_t> write_message_with_compression(int32_t command, uint32_t tick,
                                                  std::span<const uint8_t> payload, bool compress) {
    return stream::write_message_with_compression(*sink_, command, tick, payload, compress, scratch_);
  }
  ByteSink& sink() { return *sink_; }

 private:
  ByteSink* sink_;
  std::vector<uint8_t> scratch_;
};

}  // namespace tessel::stream
