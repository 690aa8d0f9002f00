/*
 * Packs values into pending_ from the lowest free bit upward and moves complete bytes to the
 * target. The encoders here split a value into fields in the order SliceReader takes them and pass
 * these to write_bits, which calls flush_whole_bytes once eight bits are waiting.
 */
#include "tessel/stream/writer/bitstream_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tessel::stream {

namespace {

// Truncation toward zero with saturation; NaN gives 0.
int32_t saturating_i32(float v) {
  if (std::isnan(v)) return 0;
  // As a float this limit rounds to 2^31, so >= catches every value too large for the cast, which
  // would be undefined.
  if (v >= 2147483647.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint32_t saturating_u32(float v) {
  if (std::isnan(v) || v <= 0.0f) return 0;
  if (v >= 4294967295.0f) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

constexpr uint32_t kMaxCoordinateInt = 16384;  // i - 1 must fit in 14 bits

}  // namespace

void BitstreamWriter::flush_whole_bytes() {
  const uint32_t bytes = pending_count_ / 8;  // 1..7: at most 63 bits are ever pending
  uint8_t tmp[8];
  std::memcpy(tmp, &pending_, 8);  // little-endian host (see slice_reader.cpp)
  target_->insert(target_->end(), tmp, tmp + bytes);
  pending_ >>= bytes * 8;
  pending_count_ -= bytes * 8;
}

void BitstreamWriter::write_bytes(std::span<const uint8_t> bytes) {
  if (pending_count_ == 0) {
    target_->insert(target_->end(), bytes.begin(), bytes.end());
    return;
  }
  size_t i = 0;
  // Seven bytes are 56 bits, the most write_bits takes without splitting; with 7 bits pending that
  // makes 63, which still fits.
  for (; i + 7 <= bytes.size(); i += 7) {
    uint64_t chunk = 0;
    std::memcpy(&chunk, bytes.data() + i, 7);
    write_bits(chunk, 56);
  }
  for (; i < bytes.size(); ++i) write_bits(bytes[i], 8);
}

void BitstreamWriter::write_ubit_var(uint32_t value) {
  // For 300 the head is 12 | 32 and the next 8 bits hold 300 >> 4 = 18.
  if (value < 16) {
    write_bits(value, 6);
  } else if (value < 256) {
    write_bits((value & 15) | 16, 6);
    write_bits(value >> 4, 4);
  } else if (value < 4096) {
    write_bits((value & 15) | 32, 6);
    write_bits(value >> 4, 8);
  } else {
    write_bits((value & 15) | 48, 6);
    write_bits(value >> 4, 28);
  }
}

void BitstreamWriter::write_ubit_var_fp(uint32_t value) {
  // Prefix bits in stream order: 1 / 0,1 / 0,0,1 / 0,0,0,1 / 0,0,0,0.
  if (value < 4) {
    write_bits(1, 1);
    write_bits(value, 2);
  } else if (value < 16) {
    write_bits(2, 2);
    write_bits(value, 4);
  } else if (value < 1024) {
    write_bits(4, 3);
    write_bits(value, 10);
  } else if (value < 131072) {
    write_bits(8, 4);
    write_bits(value, 17);
  } else {
    write_bits(0, 4);
    write_bits(value & 0x7FFFFFFFu, 31);
  }
}

Status BitstreamWriter::write_bits_as_bytes(std::span<const uint8_t> bytes, uint32_t bit_count) {
  // Widened before adding 7, so a count near the 32-bit maximum can't wrap.
  const size_t needed = (static_cast<size_t>(bit_count) + 7) / 8;
  if (bytes.size() < needed) return ParserError::io("not enough source bytes for requested bit count");
  write_bytes(bytes.first(bit_count / 8));
  if (bit_count % 8 != 0) write_bits(bytes[bit_count / 8], bit_count % 8);
  return ok();
}

void BitstreamWriter::write_normal(float value) {
  const int32_t t = saturating_i32(value * 2047.0f);
  // Widened to 64 bits because the absolute value of INT32_MIN does not fit in 32.
  const int64_t magnitude = std::min<int64_t>(std::abs(static_cast<int64_t>(t)), 2047);
  write_bit(t < 0);
  write_bits(static_cast<uint64_t>(magnitude), 11);
}

void BitstreamWriter::write_coordinate(float value) {
  const float a = std::fabs(value);
  const uint32_t i = saturating_u32(a);
  // Scaling by 32 puts the fraction in the low five bits: 2.75 gives 88, and 88 & 31 = 24.
  const uint32_t f = saturating_u32(a * 32.0f) & 31;
  write_bit(i != 0);
  write_bit(f != 0);
  if (i == 0 && f == 0) return;
  write_bit(value < 0.0f);
  if (i != 0) write_bits(std::min(i, kMaxCoordinateInt) - 1, 14);
  if (f != 0) write_bits(f, 5);
}

void BitstreamWriter::finish() {
  // Makes a second call harmless, as when the destructor runs after an explicit finish().
  if (pending_count_ == 0) return;
  target_->push_back(static_cast<uint8_t>(pending_ & 0xFF));
  pending_ = 0;
  pending_count_ = 0;
}

}  // namespace tessel::stream
