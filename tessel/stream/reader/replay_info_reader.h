// Reads the file-info frame of a whole demo held in memory: the frame at the offset that the
// 16-byte header gives, decoded as CDemoFileInfo.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tessel/error.h"
#include "tessel/proto/messages/demo_messages.h"

namespace tessel::stream {

// The decoded message and the bytes its string/bytes fields view. Moving a ReplayInfo keeps
// those views valid (the payload's heap buffer moves with it); copying it does not.
struct ReplayInfo {
  std::vector<uint8_t> payload;  // the frame payload, decompressed
  proto::CDemoFileInfo info;

  ReplayInfo() = default;
  ReplayInfo(ReplayInfo&&) noexcept = default;
  ReplayInfo& operator=(ReplayInfo&&) noexcept = default;
  ReplayInfo(const ReplayInfo&) = delete;
  ReplayInfo& operator=(const ReplayInfo&) = delete;
};

// Needs at least the 16 header bytes (the caller has checked the magic). Errors:
// ReplayEncodingError when the offset is at or past the end; UnknownEnumValue for a command
// above 19; IoError when the frame header or payload runs past the end of the data (rather
// than decoding zero bytes); SnapDecompress; ProtobufDecode. The frame's command is not
// otherwise examined.
Result<ReplayInfo> read_replay_info(std::span<const uint8_t> demo);

}  // namespace tessel::stream
