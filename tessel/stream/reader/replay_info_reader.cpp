/*
 * Follows the offset in the demo header to one frame, copies or decompresses its payload into the
 * result, and decodes the message from there. Each bound is checked before the span it protects is
 * taken, and the first failure is returned.
 */
#include "tessel/stream/reader/replay_info_reader.h"

#include <cstring>

#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/reader/frame_header.h"
#include "tessel/stream/snappy_block.h"

namespace tessel::stream {

Result<ReplayInfo> read_replay_info(std::span<const uint8_t> demo) {
  if (demo.size() < kDemoHeaderSize) return ParserError::replay_encoding();
  uint32_t offset = 0;
  std::memcpy(&offset, demo.data() + kFileInfoOffsetPos, 4);  // little-endian host
  // Leaves at least one byte for the header read and keeps subspan within the data.
  if (offset >= demo.size()) return ParserError::replay_encoding();

  size_t header_length = 0;
  const std::optional<FrameHeader> header = read_frame_header(demo.subspan(offset), header_length);
  if (!header) return ParserError::io("unexpected end of data inside the file-info frame header");
  if (!header->known_command()) return ParserError::unknown_enum_value(static_cast<int32_t>(header->command));

  ReplayInfo out;
  const std::span<const uint8_t> rest = demo.subspan(offset + header_length);
  // first() requires a size within the span, so this check must come before it.
  if (header->size > rest.size())
    return ParserError::io("unexpected end of data inside the file-info frame payload");
  const std::span<const uint8_t> stored = rest.first(header->size);
  if (header->compressed) {
    VANTORA_TRY(decompress_block(stored, out.payload));
  } else {
    out.payload.assign(stored.begin(), stored.end());
  }
  // Decoded from out.payload rather than `stored`, because the message's views must point into the
  // buffer that travels with the result.
  VANTORA_TRY(proto::decode(std::span<const uint8_t>(out.payload), out.info));
  return out;
}

}  // namespace tessel::stream
