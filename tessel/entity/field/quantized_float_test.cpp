#include "tessel/entity/field/quantized_float.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/entity/field/field_decoder.h"

namespace tessel::entity {
namespace {

using stream::BitstreamWriter;
using stream::SliceReader;

FieldProperties grid_props(uint32_t bits, float low, float high, uint32_t flags = 0) {
  FieldProperties p;
  p.bit_count = bits;
  p.low_value = low;
  p.high_value = high;
  p.encode_flags = flags;
  return p;
}

// Bits of one value written by the grid's encoder, plus the count of bits written.
std::pair<std::vector<uint8_t>, uint64_t> encoded(const QuantizedFloat& q, float x) {
  std::vector<uint8_t> buf;
  uint64_t n;
  {
    BitstreamWriter w(buf);
    q.encode(x, w);
    n = w.bit_count();
  }
  return {buf, n};
}

float decoded(const QuantizedFloat& q, const std::vector<uint8_t>& buf) {
  SliceReader r(buf);
  return q.decode(r);
}

TEST(QuantizedFloatTest, ConstructionMatchesTheFormatsWorkedCases) {
  QuantizedFloat unit(grid_props(8, 0, 1));
  EXPECT_FALSE(unit.raw());
  EXPECT_EQ(unit.high_low_mul(), 255.0f);
  EXPECT_EQ(unit.dec_mul(), 1.0f / 255.0f);
  EXPECT_EQ(unit.value_of(255), 1.0f);

  QuantizedFloat ints(grid_props(5, -16, 16, kEncodeIntegersExactly));
  EXPECT_EQ(ints.bit_count(), 6u);
  EXPECT_EQ(ints.high(), 15.5f);
  EXPECT_EQ(ints.high_low_mul(), 2.0f);
  EXPECT_EQ(ints.value_of(1), -15.5f);

  // Zero-exactly over 0..1 becomes round-down, which is pruned: no flag bits, code 0 is 0.0.
  QuantizedFloat zero_low(grid_props(8, 0, 1, kEncodeZeroExactly));
  EXPECT_EQ(zero_low.flags(), 0u);
  EXPECT_EQ(zero_low.high(), 0.99609375f);
  EXPECT_EQ(zero_low.value_of(0), 0.0f);

  // Over -1..1 it survives: 0.0 is the flag bit alone.
  QuantizedFloat zero_mid(grid_props(8, -1, 1, kEncodeZeroExactly));
  EXPECT_EQ(zero_mid.flags(), kEncodeZeroExactly);
  auto [bits, n] = encoded(zero_mid, 0.0f);
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(decoded(zero_mid, bits), 0.0f);
  EXPECT_EQ(encoded(zero_mid, 0.5f).second, 9u);

  EXPECT_TRUE(QuantizedFloat(grid_props(0, 0, 1)).raw());
  EXPECT_TRUE(QuantizedFloat(grid_props(32, 0, 1)).raw());
}

TEST(QuantizedFloatTest, FlagValuesEncodeAsTheirFlagBits) {
  // Round-down only shortens the range and is then pruned (code 0 is exactly low); round-up
  // survives, so high is the single bit "1" and every other value is "0" plus its code.
  QuantizedFloat q(grid_props(4, -3.7f, 5.1f, kRoundDown | kRoundUp));
  ASSERT_EQ(q.flags(), kRoundUp);
  auto [high_bits, high_n] = encoded(q, q.high());
  EXPECT_EQ(high_n, 1u);
  EXPECT_EQ(decoded(q, high_bits), q.high());
  auto [low_bits, low_n] = encoded(q, q.low());
  EXPECT_EQ(low_n, 5u);
  EXPECT_EQ(decoded(q, low_bits), q.low());

  QuantizedFloat up(grid_props(4, -8, 8, kRoundUp));
  ASSERT_EQ(up.flags(), kRoundUp);
  EXPECT_EQ(up.low(), -7.0f);  // low raised by one step
}

// Every code of a grid decodes to a value that encodes back to the same code; the truncating
// encoder of the format loses one code on many of these.
TEST(QuantizedFloatTest, EncodingADecodedValueGivesTheSameCodeOnEveryGrid) {
  struct Case {
    const char* name;
    FieldProperties props;
  } cases[] = {
      {"10 bits -1..1", grid_props(10, -1, 1)},
      {"8 bits 0..1", grid_props(8, 0, 1)},
      {"12 bits 0..4096 round down", grid_props(12, 0, 4096, kRoundDown)},
      {"15 bits -4096..4096", grid_props(15, -4096, 4096)},
      {"6 bits integers", grid_props(5, -16, 16, kEncodeIntegersExactly)},
      {"20 bits 0..1024", grid_props(20, 0, 1024)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuantizedFloat q(c.props);
    const uint64_t max = (uint64_t{1} << q.bit_count()) - 1;
    size_t truncation_losses = 0;
    for (uint64_t code = 0; code <= max; ++code) {
      const float v = q.value_of(code);
      ASSERT_EQ(q.code_of(v), code) << "code " << code;
      float t = (v - q.low()) * q.high_low_mul();
      if (static_cast<uint64_t>(t) != code) ++truncation_losses;
    }
    if (std::string(c.name) == "10 bits -1..1") {
      EXPECT_EQ(truncation_losses, 96u);
    }
  }
}

TEST(QuantizedFloatTest, WideGridsWithScaledMultiplierKeepTheDecodedValue) {
  for (uint32_t bits : {25u, 28u, 31u}) {
    SCOPED_TRACE(bits);
    QuantizedFloat q(grid_props(bits, -1000, 1000));
    const uint64_t max = (uint64_t{1} << q.bit_count()) - 1;
    // The multiplier is scaled below maxf / span here, so truncation would land far lower.
    EXPECT_LT(q.high_low_mul(), static_cast<float>(max) / 2000.0f);
    for (uint64_t code = 0; code <= max; code += max / 4099) {
      const float v = q.value_of(code);
      auto [bits_out, n] = encoded(q, v);
      EXPECT_EQ(n, q.bit_count());
      ASSERT_EQ(decoded(q, bits_out), v) << "code " << code;
    }
    EXPECT_EQ(q.code_of(q.value_of(max)), q.code_of(q.high()));
  }
}

TEST(QuantizedFloatTest, OutOfRangeAndNanClampToTheEnds) {
  QuantizedFloat q(grid_props(8, 0, 1));
  EXPECT_EQ(q.code_of(-5.0f), 0u);
  EXPECT_EQ(q.code_of(7.0f), 255u);
  EXPECT_EQ(q.code_of(std::nanf("")), 0u);
  EXPECT_EQ(q.code_of(0.25f), 64u);  // 63.75: truncation would give 63
  EXPECT_EQ(q.code_of(0.5f), 127u);  // 127.5 lies halfway: the lower code
}

}  // namespace
}  // namespace tessel::entity
