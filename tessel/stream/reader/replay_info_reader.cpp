#include "tessel/stream/reader/replay_info_reader.h"

#include <cstring>

#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/snappy_block.h"

namespace tessel::stream {

Result<ReplayInfo> read_replay_info(std::span<const uint8_t> demo) {
  if (demo.size() < kDemoHeaderSize) return ParserError::replay_encoding();
  uint32_t offset = 0;
  std::memcpy(&offset, demo.data() + kFileInfoOffsetPos, 4);  // little-endian host
  if (offset >= demo.size()) return ParserError::replay_encoding();

  SliceReader reader(demo.subspan(offset));
  const uint32_t word = reader.read_var_u32();
  (void)reader.read_var_u32();  // tick
  const uint32_t size = reader.read_var_u32();
  if (reader.overflowed()) return ParserError::io("unexpected end of data inside the file-info frame header");
  const uint32_t command = word & ~kCompressedFlag;
  if (command > kMaxDemoCommand) return ParserError::unknown_enum_value(static_cast<int32_t>(command));

  ReplayInfo out;
  const std::span<const uint8_t> stored = reader.read_bytes_view(size);  // header ends on a byte
  if (reader.overflowed()) return ParserError::io("unexpected end of data inside the file-info frame payload");
  if ((word & kCompressedFlag) != 0) {
    TESSEL_TRY(decompress_block(stored, out.payload));
  } else {
    out.payload.assign(stored.begin(), stored.end());
  }
  TESSEL_TRY(proto::decode(std::span<const uint8_t>(out.payload), out.info));
  return out;
}

}  // namespace tessel::stream
