#include "tessel/stream/writer/message_writer.h"

#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/var_int.h"

namespace tessel::stream {

Result<uint64_t> write_message_with_compression(ByteSink& sink, int32_t command, uint32_t tick,
                                                std::span<const uint8_t> payload, bool compress,
                                                std::vector<uint8_t>& scratch) {
  if (compress) {
    compress_block(payload, scratch);
    payload = scratch;
    command |= 0x40;
  }
  // Header in a small stack buffer: three var-ints of at most 10 bytes each (the command is
  // sign-extended to 64 bits, as the frame format's writer always did).
  uint8_t header[30];
  size_t len = encode_var_u64(static_cast<uint64_t>(static_cast<int64_t>(command)), header);
  len += encode_var_u64(tick, header + len);
  len += encode_var_u64(payload.size(), header + len);
  VANTORA_TRY(sink.write_all({header, len}));
  VANTORA_TRY(sink.write_all(payload));
  return static_cast<uint64_t>(len + payload.size());
}

}  // namespace tessel::stream
