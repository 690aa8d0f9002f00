/*
 * Closes a nested length prefix by writing its varint into the reserved room and sliding the body
 * down behind it.
 */
#include "tessel/proto/wire/wire_writer.h"

namespace tessel::proto::wire {

void WireWriter::end_length_prefix(size_t at) {
  size_t body_start = at + kPrefixRoom;
  size_t body_len = out_.size() - body_start;
  uint8_t prefix[kMaxVarintBytes];
  size_t n = encode_varint(body_len, prefix);
  std::memcpy(out_.data() + at, prefix, n);
  if (n != kPrefixRoom) {
    // The ranges overlap once the body is longer than the gap, hence memmove.
    std::memmove(out_.data() + at + n, out_.data() + body_start, body_len);
    out_.resize(at + n + body_len);
  }
}

}  // namespace tessel::proto::wire
