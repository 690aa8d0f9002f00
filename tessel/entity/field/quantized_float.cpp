/*
 * Builds the quantization grid of a float field and reads past or writes single values on it. The
 * constructor settles the flags first, then the range and bit count, then the multipliers, and
 * each stage uses the results of the one before. A value is written as one bit per remaining flag,
 * in the order round down, round up, zero, followed by the grid code if none of them was set.
 * skip, encode and the inline decode must keep that order and use the same final flags, or the
 * reader loses its place in the stream.
 */
#include "tessel/entity/field/quantized_float.h"

#include <bit>
#include <cmath>

#include "tessel/entity/field/field_decoder.h"

namespace tessel::entity {
namespace {

// (v - low) * mul truncated to unsigned 32 bits with saturation; negative and NaN give 0.
uint32_t truncate_code(float v, float low, float mul) {
  float c = (v - low) * mul;
  // The negated comparison also catches NaN, for which c > 0 is false.
  if (!(c > 0.0f)) return 0;
  // 2^32 is the first float that does not fit; converting it or anything larger to uint32_t would
  // be undefined behaviour.
  if (c >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(c);
}

// Sends v through a truncated code and back to a float. The constructor uses it to see whether a
// special value survives the plain grid without its flag bit.
float truncating_quantize(float v, float low, float high, float mul, float dec_mul) {
  if (v < low) return low;
  if (v > high) return high;
  uint32_t c = truncate_code(v, low, mul);
  return ((static_cast<float>(c) * (high - low)) * dec_mul) + low;
}

}  // namespace

QuantizedFloat::QuantizedFloat(const FieldProperties& props) {
  if (props.bit_count == 0 || props.bit_count >= 32) {
    raw_ = true;
    bit_count_ = 32;
    return;
  }
  raw_ = false;
  uint32_t flags = props.encode_flags;
  float low = props.low_value;
  float high = props.high_value;
  uint32_t bits = props.bit_count;
  uint64_t steps = uint64_t{1} << bits;
  const bool had_flags = flags != 0;
  if (flags != 0) {
    // Zero is already an end of the range that the rounding flag reproduces exactly, so a separate
    // zero flag would be redundant.
    if ((low == 0.0f && (flags & kRoundDown)) || (high == 0.0f && (flags & kRoundUp))) flags &= ~kEncodeZeroExactly;
    // With zero at the lower end, exact zero is the same as exact low, so the flag is turned into
    // round down. The next block does the same for the upper end.
    if ((flags & kEncodeZeroExactly) && low == 0.0f) {
      flags &= ~kEncodeZeroExactly;
      flags |= kRoundDown;
    }
    if ((flags & kEncodeZeroExactly) && high == 0.0f) {
      flags &= ~kEncodeZeroExactly;
      flags |= kRoundUp;
    }
    // Zero lies outside the range and cannot be a value of this field.
    if (low > 0.0f || high < 0.0f) flags &= ~kEncodeZeroExactly;
    if (flags & kEncodeIntegersExactly) flags &= ~(kRoundDown | kRoundUp | kEncodeZeroExactly);
    // Takes one step off the upper end: a range of 0 to 256 with 8 bits has offset 1 and ends at
    // 255. If both rounding flags are set, only this branch shifts the range.
    if (flags & kRoundDown) {
      offset_ = (high - low) / static_cast<float>(steps);
      high = high - offset_;
    } else if (flags & kRoundUp) {
      offset_ = (high - low) / static_cast<float>(steps);
      low = low + offset_;
    }
    if (flags & kEncodeIntegersExactly) {
      // A width of at least 1 keeps log2 from seeing zero or a negative number.
      float width = std::fmax(high - low, 1.0f);
      float e = std::ceil(std::log2(width));
      uint32_t ue = !(e > 0.0f) ? 0u : (e >= 31.0f ? 31u : static_cast<uint32_t>(e));
      uint64_t range = uint64_t{1} << ue;
      // Widens the code until there are more steps than whole units, up to 31 bits. A range of 0
      // to 100 with 5 bits rounds up to 128 and needs 8 bits; the 256 steps give offset 0.5 and
      // high 127.5.
      uint32_t b = bits;
      while (b < 31 && (uint64_t{1} << b) <= range) ++b;
      if (b > bits) {
        bits = b;
        steps = uint64_t{1} << bits;
      }
      offset_ = static_cast<float>(range) / static_cast<float>(steps);
      high = (low + static_cast<float>(range)) - offset_;
    }
  }
  const uint64_t max = (uint64_t{1} << bits) - 1;
  const float maxf = static_cast<float>(max);
  const float span = high - low;
  const float m = maxf / span;
  // An empty range would divide by zero in m, so maxf is used instead; its product with the span
  // is 0 and passes the check below.
  float mul = span == 0.0f ? maxf : m;
  auto too_large = [&](float candidate) {
    // Checks whether the top of the range would map past the last code. The second comparison is
    // needed because maxf can round up: with 25 bits max is 33554431 but maxf is 33554432.
    float product = span * candidate;
    return product > maxf || static_cast<double>(product) > static_cast<double>(max);
  };
  if (too_large(mul)) {
    static constexpr float kScales[] = {0.9999f, 0.99f, 0.9f, 0.8f};
    bool found = false;
    // Takes the first, and so largest, scale that brings the product back within the limit; 0.7 is
    // the fallback without a further check.
    for (float s : kScales) {
      if (!too_large(m * s)) {
        mul = m * s;
        found = true;
        break;
      }
    }
    if (!found) mul = m * 0.7f;
  }
  bit_count_ = bits;
  low_ = low;
  high_ = high;
  high_low_mul_ = mul;
  dec_mul_ = 1.0f / static_cast<float>(steps - 1);
  if (had_flags) {
    // A flag whose value the plain grid already reproduces is dropped, and its bit then disappears
    // from the stream as well. These checks need the final range and multipliers, so they come
    // last.
    if ((flags & kRoundDown) && truncating_quantize(low, low, high, mul, dec_mul_) == low) flags &= ~kRoundDown;
    if ((flags & kRoundUp) && truncating_quantize(high, low, high, mul, dec_mul_) == high) flags &= ~kRoundUp;
    if ((flags & kEncodeZeroExactly) && truncating_quantize(0.0f, low, high, mul, dec_mul_) == 0.0f)
      flags &= ~kEncodeZeroExactly;
  }
  flags_ = flags;
}

void QuantizedFloat::skip(stream::SliceReader& reader) const {
  if (raw_) {
    reader.skip_bits(32);
    return;
  }
  // A set flag bit stands for the whole value, so no grid code follows and the method returns at
  // once.
  if ((flags_ & kRoundDown) && reader.read_bool()) return;
  if ((flags_ & kRoundUp) && reader.read_bool()) return;
  if ((flags_ & kEncodeZeroExactly) && reader.read_bool()) return;
  reader.skip_bits(bit_count_);
}

uint64_t QuantizedFloat::code_of(float x) const {
  const uint64_t max = (uint64_t{1} << bit_count_) - 1;
  if (std::isnan(x) || x <= low_) return 0;
  if (x >= high_) x = high_;
  // Invert the decode formula in double, then settle on the nearest code by decoding the
  // neighbours exactly as the reader will (ties go to the lower code).
  const double step = static_cast<double>(high_ - low_) * static_cast<double>(dec_mul_);
  double estimate = step > 0.0 ? std::nearbyint((static_cast<double>(x) - low_) / step) : 0.0;
  if (estimate < 0.0) estimate = 0.0;
  if (estimate > static_cast<double>(max)) estimate = static_cast<double>(max);
  const uint64_t center = static_cast<uint64_t>(estimate);
  uint64_t best = center;
  double best_error = std::fabs(static_cast<double>(value_of(center)) - x);
  // The estimate is computed in double but value_of rounds in float, so the best code may be a
  // neighbour. The window is cut at 0 and max to avoid wrapping below zero or leaving the bit
  // width.
  const uint64_t from = center >= 2 ? center - 2 : 0;
  const uint64_t to = center + 2 <= max ? center + 2 : max;
  for (uint64_t c = from; c <= to; ++c) {
    double error = std::fabs(static_cast<double>(value_of(c)) - x);
    // The search starts with center as best, so the c < best test is what lets an equally good
    // lower code replace it.
    if (error < best_error || (error == best_error && c < best)) {
      best = c;
      best_error = error;
    }
  }
  return best;
}

void QuantizedFloat::encode(float x, stream::BitstreamWriter& writer) const {
  if (raw_) {
    // Copies the bit pattern, so negative zero and NaN payloads are kept.
    writer.write_bits(std::bit_cast<uint32_t>(x), 32);
    return;
  }
  const bool down = flags_ & kRoundDown;
  const bool up = flags_ & kRoundUp;
  const bool zero = flags_ & kEncodeZeroExactly;
  if (down && x == low_) {
    writer.write_bit(true);
    return;
  }
  if (up && x == high_) {
    // The reader looks at the round-down bit first, so it must see a 0 before the 1 that selects
    // high.
    if (down) writer.write_bit(false);
    writer.write_bit(true);
    return;
  }
  // Negative zero also matches here and is read back as positive zero.
  if (zero && x == 0.0f) {
    if (down) writer.write_bit(false);
    if (up) writer.write_bit(false);
    writer.write_bit(true);
    return;
  }
  if (down) writer.write_bit(false);
  if (up) writer.write_bit(false);
  if (zero) writer.write_bit(false);
  // Reached when no flag value matched, with a 0 already written for each active flag. NaN fails
  // every comparison above and is written as code 0.
  writer.write_bits(code_of(x), bit_count_);
}

}  // namespace tessel::entity
