/*
 * Writes values bit by bit and reads them back through the shared readers. Marker bits after some
 * values show that a reader stopped at the right bit, which the values alone would not reveal.
 */
#include "tessel/entity/field/value_reads.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "tessel/entity/field/field_decoder.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::entity {
namespace {

using stream::BitstreamWriter;
using stream::SliceReader;

TEST(ValueReads, QAngleFormsReadTheirBits) {
  std::vector<uint8_t> data;
  BitstreamWriter w(data);
  // Coordinates: only y present.
  w.write_bit(false), w.write_bit(true), w.write_bit(false);
  w.write_coordinate(12.5f);
  // Precise: x and z present.
  w.write_bit(true), w.write_bit(false), w.write_bit(true);
  w.write_bits(precise_angle_code(90.0f), 20);
  w.write_bits(precise_angle_code(-45.0f), 20);
  // An 8-bit code, a raw float at 32 bits and at 40 bits (eight bits read past).
  w.write_bits(64, 8);
  w.write_bits(std::bit_cast<uint32_t>(-3.25f), 32);
  w.write_bits(std::bit_cast<uint32_t>(7.5f), 32);
  w.write_bits(0xAB, 8);
  w.write_bits(0x5, 3);
  w.finish();

  SliceReader r(data);
  EXPECT_EQ(read_qangle_coords(r), (std::array<float, 3>{0.0f, 12.5f, 0.0f}));
  const auto precise = read_qangle_precise(r);
  // A 20-bit code holds an angle in steps, so the result is near the input; the absent y is
  // exactly zero.
  EXPECT_NEAR(precise[0], 90.0f, 0.001f);
  EXPECT_EQ(precise[1], 0.0f);
  EXPECT_NEAR(precise[2], -45.0f, 0.001f);
  // The code 64 is a quarter of the 256 steps in 8 bits, so it gives a quarter turn, 90 degrees.
  EXPECT_EQ(read_qangle_component(r, 8), 90.0f);
  EXPECT_EQ(read_qangle_component(r, 32), -3.25f);
  EXPECT_EQ(read_qangle_component(r, 40), 7.5f);
  EXPECT_EQ(r.read_bits(3), 0x5u) << "the 40-bit component ends where its width says";
  EXPECT_TRUE(r.ok());
}

TEST(ValueReads, WideQAnglesRoundTripThroughTheLibrarysDecoder) {
  FieldProperties props;
  props.bit_count = 40;
  const FieldDecoder decoder = FieldDecoder::qangle(props);
  std::vector<uint8_t> data;
  BitstreamWriter w(data);
  ASSERT_TRUE(decoder.encode(FieldValue(std::array<float, 3>{1.5f, -2.0f, 300.0f}), w).has_value());
  w.write_bits(0x3, 2);
  w.finish();
  SliceReader r(data);
  EXPECT_EQ(decoder.decode(r), FieldValue(std::array<float, 3>{1.5f, -2.0f, 300.0f}));
  // Three components of 40 bits each take 120 bits, with no presence bits before them.
  EXPECT_EQ(r.bit_position(), 120u);
  EXPECT_EQ(r.read_bits(2), 0x3u);
}

TEST(ValueReads, SimulationTimesDivideByWholeTickRates) {
  const struct {
    float interval;
    uint32_t ticks;
    float seconds;
  } cases[] = {
      {1.0f / 64.0f, 640, 10.0f},
      {1.0f / 30.0f, 90, 3.0f},  // multiplying by the rounded 1/30 gives 3.0000002
      {1.0f / 128.0f, 1, 0.0078125f},
      {0.0173f, 100, 100 * 0.0173f},  // no whole rate: multiplied
  };
  for (const auto& c : cases) EXPECT_EQ(SimulationClock(c.interval).seconds(c.ticks), c.seconds) << c.interval;
  // 1 / 0.0173 is about 57.8 and rounds to 58, but 58 * 0.0173 is 1.0034, too far from 1 to count
  // as a whole rate.
  EXPECT_EQ(SimulationClock(0.0173f).rate(), 0.0f);
}

TEST(ValueReads, BlockTextNeedsItsBytes) {
  std::vector<uint8_t> data;
  BitstreamWriter w(data);
  w.write_var_u32(3);
  // The byte 0xFF cannot occur in UTF-8, so it comes back as the three-byte replacement character.
  w.write_bits('a', 8), w.write_bits(0xFF, 8), w.write_bits('b', 8);
  w.write_var_u32(9);  // more than is left
  w.write_bits('c', 8);
  w.finish();
  SliceReader r(data);
  std::string text;
  uint32_t count = 0;
  ASSERT_TRUE(read_block_text(r, text, count));
  EXPECT_EQ(count, 3u);
  // The literal is split because b is also a hex digit and would otherwise join the escape before
  // it.
  EXPECT_EQ(text, "a\xEF\xBF\xBD" "b");
  // The count names nine bytes and one is left; the count is still stored.
  EXPECT_FALSE(read_block_text(r, text, count));
  EXPECT_EQ(count, 9u);
}

}  // namespace
}  // namespace tessel::entity
