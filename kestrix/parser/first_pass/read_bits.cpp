#include "kestrix/parser/first_pass/read_bits.h"

#include <bit>
#include <cstring>

namespace kestrix::first_pass {

using tessel::stream::SliceReader;

namespace {
uint64_t whole_bytes_left(const SliceReader& reader) { return reader.bits_remaining() / 8; }
}  // namespace

Result<std::vector<uint8_t>> read_bytes(SliceReader& reader, uint64_t n) {
  const uint64_t left = whole_bytes_left(reader);
  if (left < n) return DemoParserError::failed_byte_read(left, n);
  return reader.read_bytes(static_cast<uint32_t>(n));
}

Status skip_bytes(SliceReader& reader, uint64_t n) {
  const uint64_t left = whole_bytes_left(reader);
  if (left < n) return DemoParserError::failed_byte_read(left, n);
  reader.skip_bits(n * 8);
  return ok();
}

Status read_bytes_into(SliceReader& reader, uint64_t n, std::span<uint8_t> destination) {
  if (destination.size() < n) return DemoParserError(ErrorKind::MalformedMessage);
  const uint64_t left = whole_bytes_left(reader);
  if (left < n) return DemoParserError::failed_byte_read(left, n);
  if (reader.is_byte_aligned()) {
    const std::span<const uint8_t> view = reader.read_bytes_view(static_cast<uint32_t>(n));
    std::copy(view.begin(), view.end(), destination.begin());
    return ok();
  }
  // Off a byte boundary: each byte is two neighbouring source bytes shifted together. The
  // check above guarantees the source byte after the last one exists.
  const uint64_t bit = reader.bit_position();
  const uint8_t* src = reader.data().data() + bit / 8;
  const unsigned shift = static_cast<unsigned>(bit % 8);
  uint64_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes a step: a word of source bytes i..i+7 shifted down, topped up from byte
    // i+8 (which exists while i + 8 <= n).
    for (; i + 8 <= n; i += 8) {
      uint64_t word;
      std::memcpy(&word, src + i, 8);
      word = (word >> shift) | (static_cast<uint64_t>(src[i + 8]) << (64 - shift));
      std::memcpy(destination.data() + i, &word, 8);
    }
  }
  for (; i < n; ++i)
    destination[i] = static_cast<uint8_t>((src[i] >> shift) | (src[i + 1] << (8 - shift)));
  reader.skip_bits(n * 8);
  return ok();
}

}  // namespace kestrix::first_pass
