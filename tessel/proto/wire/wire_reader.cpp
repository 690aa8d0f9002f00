/*
 * Out-of-line part of WireReader: varints the one-byte fast path cannot take, skipping a value by
 * its wire type, and the error texts.
 */
#include "tessel/proto/wire/wire_reader.h"

namespace tessel::proto::wire {

const char* read_error_text(ReadError error) {
  switch (error) {
    case ReadError::None:
      return "no error";
    case ReadError::Truncated:
      return "truncated";
    case ReadError::InvalidVarint:
      return "invalid varint";
  }
  return "invalid input";
}

// Groups of seven bits arrive lowest first: 0xac 0x02 gives 0x2c | 2 << 7 = 300. An empty input
// also ends up here and is reported as Truncated.
uint64_t WireReader::read_varint_slow() {
  uint64_t value = 0;
  for (size_t i = 0; i < kMaxVarintBytes; ++i) {
    if (pos_ >= end_) return fail(ReadError::Truncated), 0;
    uint8_t byte = *pos_++;
    // The tenth byte is shifted by 63, so only its lowest bit fits into 64 bits.
    if (i == kMaxVarintBytes - 1 && byte > 1) return fail(ReadError::InvalidVarint), 0;
    value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
    if (byte < 0x80) return value;
  }
  // Ten bytes that all carried a continuation bit.
  return fail(ReadError::InvalidVarint), 0;
}

void WireReader::skip(WireType type) {
  switch (type) {
    case WireType::Varint:
      read_varint();
      return;
    case WireType::Fixed64:
      if (remaining() < 8) return fail(ReadError::Truncated);
      pos_ += 8;
      return;
    case WireType::LengthDelimited:
      // The view is dropped; the call is made for its length check and for moving the position.
      read_length_delimited();
      return;
    case WireType::Fixed32:
      if (remaining() < 4) return fail(ReadError::Truncated);
      pos_ += 4;
      return;
    case WireType::StartGroup:
    case WireType::EndGroup:
    case WireType::DeltaMarker:
      return fail(ReadError::Truncated);
  }
}

}  // namespace tessel::proto::wire
