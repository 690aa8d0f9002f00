// Test support: demos at the frame level. A demo is split into frames, frames are changed,
// dropped or added, packets' inner messages are rewritten, and the frames are joined again;
// scenarios the demo builder does not write (frame order, missing or repeated frames,
// compressed payloads, cut files) come from these.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tessel/proto/wire/encoder.h"

namespace kestrix::testing {

struct Frame {
  uint32_t command = 0;  // without the compression bit
  uint32_t tick = 0;
  std::vector<uint8_t> payload;  // uncompressed
  bool compress = false;         // written as one Snappy block with bit 0x40
};

struct InnerMessage {
  uint32_t id = 0;
  std::vector<uint8_t> bytes;
};

// The 16-byte header ("PBDEMS2\0" and two zero offsets) followed by the frames.
std::vector<uint8_t> join_frames(const std::vector<Frame>& frames, std::string_view stamp = {"PBDEMS2\0", 8});
// The frames of a demo (payloads decompressed, compress kept); throws on a malformed demo.
std::vector<Frame> split_frames(std::span<const uint8_t> demo);
// The frames with the run from the first packet frame up to the stop frame repeated until
// their payloads hold about `bytes` before compression (the frames unchanged: for walks over
// long files, not for decoding their entities).
std::vector<Frame> repeated_packets(const std::vector<Frame>& frames, size_t bytes);
// Offset of each frame header in join_frames' output.
std::vector<uint64_t> frame_offsets(const std::vector<Frame>& frames);

// A CDemoPacket payload carrying the messages, and the messages of one. With
// `last_announced_size` the last message's size field claims that many bytes instead.
std::vector<uint8_t> packet_payload(const std::vector<InnerMessage>& messages,
                                    std::optional<uint32_t> last_announced_size = std::nullopt);
std::vector<InnerMessage> packet_messages(std::span<const uint8_t> payload);

template <class M>
std::vector<uint8_t> encoded(const M& message) {
  return tessel::proto::encode(message);
}

}  // namespace kestrix::testing
