/*
 * Walks the messages of a demo packet and rebuilds packets on top of that walk, writing each
 * message straight to the output. Sizes are written from the bytes kept, so a replacement may be
 * longer or shorter than the original.
 */
#include "tests/support/long_real_demo/packet_messages.h"

#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace vantora::testing {

tessel::Status visit_packet_messages(std::span<const uint8_t> data,
                                     const std::function<tessel::Status(uint32_t, std::span<const uint8_t>)>& visit) {
  tessel::stream::SliceReader reader(data);
  std::vector<uint8_t> message;
  // Messages need not end on a byte boundary, so up to 7 leftover bits are padding and not another
  // message.
  while (reader.bits_remaining() >= 8) {
    const uint32_t type = reader.read_ubit_var();
    const uint32_t size = reader.read_var_u32();
    // Compared in 64 bits, since a size of 2^29 times 8 would wrap to 0 in 32. Checking before the
    // read keeps a bad size from reaching read_bytes_into.
    if (reader.overflowed() || uint64_t{size} * 8 > reader.bits_remaining()) {
      return tessel::ParserError::io("packet message of type " + std::to_string(type) +
                                     " runs past the end of the packet");
    }
    reader.read_bytes_into(size, message);
    VANTORA_TRY(visit(type, message));
  }
  return tessel::ok();
}

tessel::Status rebuild_packet(std::span<const uint8_t> data, const MessageReplacer& replace, std::vector<uint8_t>& out) {
  // Cleared before `data` is read, so `data` must not point into `out`.
  out.clear();
  tessel::stream::BitstreamWriter writer(out);
  std::vector<uint8_t> replacement;
  VANTORA_TRY(visit_packet_messages(data, [&](uint32_t type, std::span<const uint8_t> bytes) -> tessel::Status {
    VANTORA_ASSIGN_OR_RETURN(const bool replaced, replace(type, bytes, replacement));
    const std::span<const uint8_t> kept = replaced ? std::span<const uint8_t>(replacement) : bytes;
    writer.write_ubit_var(type);
    writer.write_var_u32(static_cast<uint32_t>(kept.size()));
    writer.write_bytes(kept);
    return tessel::ok();
  }));
  writer.finish();
  return tessel::ok();
}

}  // namespace vantora::testing
