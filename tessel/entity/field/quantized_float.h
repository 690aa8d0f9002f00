// QuantizedFloat: the quantization grid of a float field (bit width, range, flags) with the
// decode, skip and encode of one value on it.
#pragma once

#include <bit>
#include <cstdint>

#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::entity {

struct FieldProperties;

inline constexpr uint32_t kRoundDown = 1;
inline constexpr uint32_t kRoundUp = 2;
inline constexpr uint32_t kEncodeZeroExactly = 4;
inline constexpr uint32_t kEncodeIntegersExactly = 8;

class QuantizedFloat {
 public:
  QuantizedFloat() = default;
  explicit QuantizedFloat(const FieldProperties& props);

  // True when values are 32 raw bits (bit width 0 or 32 and more); the grid is unused then.
  bool raw() const { return raw_; }
  uint32_t bit_count() const { return bit_count_; }
  float low() const { return low_; }
  float high() const { return high_; }
  float high_low_mul() const { return high_low_mul_; }
  float dec_mul() const { return dec_mul_; }
  // The shift applied to low or high for the rounding flags (0 without them).
  float offset() const { return offset_; }
  uint32_t flags() const { return flags_; }

  // Inline: a player's position and velocity components are read through it every tick.
  [[gnu::always_inline]] float decode(stream::SliceReader& reader) const {
    if (raw_) return std::bit_cast<float>(static_cast<uint32_t>(reader.read_bits(32)));
    if ((flags_ & kRoundDown) && reader.read_bool()) return low_;
    if ((flags_ & kRoundUp) && reader.read_bool()) return high_;
    if ((flags_ & kEncodeZeroExactly) && reader.read_bool()) return 0.0f;
    return value_of(reader.read_bits(bit_count_));
  }
  void skip(stream::SliceReader& reader) const;
  // Writes the flag bits or the grid code of x. The code is the one whose decoded value is
  // nearest to x (clamped to the range), so re-encoding a decoded value reproduces its value;
  // truncating (x - low) * high_low_mul instead can land one or more codes lower.
  void encode(float x, stream::BitstreamWriter& writer) const;

  // Value of grid code c (no flag handling).
  float value_of(uint64_t code) const {
    return ((static_cast<float>(code) * (high_ - low_)) * dec_mul_) + low_;
  }
  // Nearest grid code of x, x clamped to [low, high] (NaN -> low).
  uint64_t code_of(float x) const;

 private:
  bool raw_ = true;
  uint32_t bit_count_ = 0;
  float low_ = 0.0f;
  float high_ = 0.0f;
  float high_low_mul_ = 0.0f;
  float dec_mul_ = 0.0f;
  float offset_ = 0.0f;
  uint32_t flags_ = 0;
};

}  // namespace tessel::entity
