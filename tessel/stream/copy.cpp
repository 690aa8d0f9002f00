#include "tessel/stream/copy.h"

#include <algorithm>
#include <cstring>

namespace tessel::stream {

Status copy_original_bits(std::span<const uint8_t> data, uint64_t start_bit, uint64_t bit_count,
                          BitstreamWriter& writer) {
  const uint64_t total = static_cast<uint64_t>(data.size()) * 8;
  if (start_bit > total || bit_count > total - start_bit) {
    return ParserError::io("bit range runs past the end of the source data");
  }
  if (bit_count == 0) return ok();
  uint64_t bit = start_bit;
  const uint64_t end = start_bit + bit_count;
  // Head: up to the next byte boundary.
  if (bit % 8 != 0) {
    const uint32_t head = static_cast<uint32_t>(std::min<uint64_t>(8 - bit % 8, end - bit));
    writer.write_bits(data[bit / 8] >> (bit % 8), head);
    bit += head;
  }
  // Body: whole bytes in one piece (a memory copy when the writer is aligned).
  const uint64_t whole = (end - bit) / 8;
  if (whole > 0) {
    writer.write_bytes(data.subspan(static_cast<size_t>(bit / 8), static_cast<size_t>(whole)));
    bit += whole * 8;
  }
  // Tail: the remaining 0..7 bits.
  if (bit < end) writer.write_bits(data[bit / 8], static_cast<uint32_t>(end - bit));
  return ok();
}

Status copy_remaining_bits(SliceReader& reader, BitstreamWriter& writer) {
  if (reader.overflowed()) return ParserError::io("unexpected end of entity data");
  // Bits still in the lookahead first, then the untouched bytes straight from the data.
  const uint64_t remaining = reader.bits_remaining();
  const uint64_t start = reader.bit_position();
  const Status copied = copy_original_bits(reader.data(), start, remaining, writer);
  reader.skip_bits(remaining);
  return copied;
}

}  // namespace tessel::stream
