/*
 * Pins the wire encoding with fixed byte vectors, so the writer and reader are checked against
 * known bytes and not only against each other. Values go through WireWriter into a vector, are
 * compared there, and are then read back through WireReader over the same storage. Malformed
 * inputs check which ReadError is set and that it sticks. The zigzag, tag and size helpers are
 * pure functions and are tested directly.
 */
#include "tessel/proto/wire/wire_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "tessel/proto/wire/wire_reader.h"
#include "tessel/proto/wire/wire_writer.h"

namespace tessel::proto::wire {
namespace {

// One value and its exact shortest encoding, used in both directions.
struct VarintCase {
  const char* name;
  uint64_t value;
  std::vector<uint8_t> bytes;
};

// Covers the places where the length changes and the ten-byte extremes. 300 is 0b10'0101100: the
// low seven bits 0x2c get the continuation bit and become 0xac, then 0x02 follows.
TEST(WireFormatTest, VarintVectorsEncodeAndDecode) {
  const VarintCase cases[] = {
      {"zero", 0, {0x00}},
      {"one byte max", 127, {0x7f}},
      {"two bytes min", 128, {0x80, 0x01}},
      {"300", 300, {0xac, 0x02}},
      {"u32 max", 0xffffffffu, {0xff, 0xff, 0xff, 0xff, 0x0f}},
      {"minus one as int32", static_cast<uint64_t>(int64_t{-1}),
       {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
      {"bit 63 only", uint64_t{1} << 63, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    WireWriter(out).write_varint(c.value);
    EXPECT_EQ(out, c.bytes);
    // varint_size counts with its own loop, separate from encode_varint, so the two have to be
    // held in agreement.
    EXPECT_EQ(varint_size(c.value), c.bytes.size());
    WireReader r(c.bytes);
    EXPECT_EQ(r.read_varint(), c.value);
    EXPECT_TRUE(r.ok());
    // The value must use up its bytes exactly; a leftover byte would be taken for the next tag.
    EXPECT_TRUE(r.at_end());
  }
}

// A tenth byte lands at bit 63, so a value of 2 there would need bit 64. The eleven-byte case
// fails on its tenth byte, 0xff, before the last one is looked at.
TEST(WireFormatTest, MalformedVarintsSetTheStickyError) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    ReadError expected;
  } cases[] = {
      {"empty", {}, ReadError::Truncated},
      {"ends after continuation", {0x80}, ReadError::Truncated},
      {"tenth byte 2", {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02}, ReadError::InvalidVarint},
      {"eleven bytes", {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00}, ReadError::InvalidVarint},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WireReader r(c.bytes);
    EXPECT_EQ(r.read_varint(), 0u);
    EXPECT_EQ(r.error(), c.expected);
    // Sticky: later reads keep the first error and return zero.
    EXPECT_EQ(r.read_fixed32(), 0u);
    // The fixed read fails as well, with Truncated, but fail() keeps the first error, which shows
    // in the InvalidVarint cases.
    EXPECT_EQ(r.error(), c.expected);
    // fail() moves the position to the end, so a loop that runs until at_end() stops after an
    // error.
    EXPECT_TRUE(r.at_end());
  }
}

// Zigzag interleaves the signs so that small negatives stay short: 0, -1, 1, -2 become 0, 1, 2, 3.
// The table stays within int32 range, where the 32-bit and 64-bit forms must give the same number.
TEST(WireFormatTest, ZigzagVectors) {
  const struct {
    int64_t value;
    uint64_t encoded;
  } cases[] = {{0, 0}, {-1, 1}, {1, 2}, {-2, 3}, {2147483647, 4294967294u}, {-2147483648LL, 4294967295u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(zigzag_encode32(static_cast<int32_t>(c.value)), static_cast<uint32_t>(c.encoded));
    EXPECT_EQ(zigzag_decode32(static_cast<uint32_t>(c.encoded)), static_cast<int32_t>(c.value));
    EXPECT_EQ(zigzag_encode64(c.value), c.encoded);
    EXPECT_EQ(zigzag_decode64(c.encoded), c.value);
  }
  // The 64-bit extremes: all ones halves to 2^63 - 1, and its set low bit inverts that to
  // INT64_MIN.
  EXPECT_EQ(zigzag_decode64(~uint64_t{0}), INT64_MIN);
  EXPECT_EQ(zigzag_encode64(INT64_MAX), ~uint64_t{0} - 1);
}

// A tag is number * 8 + type, so field 19 with DeltaMarker is 19 * 8 + 7 = 159.
TEST(WireFormatTest, TagsSplitIntoFieldNumberAndWireType) {
  const struct {
    uint64_t tag;
    uint64_t number;
    WireType type;
  } cases[] = {
      {make_tag(1, WireType::Varint), 1, WireType::Varint},
      {make_tag(kMaxFieldNumber, WireType::Fixed32), kMaxFieldNumber, WireType::Fixed32},
      {make_tag(19, WireType::DeltaMarker), 19, WireType::DeltaMarker},
      // A tag read from hostile input may be wider than 32 bits; the number keeps every bit.
      {(uint64_t{1} << 40) | 2, uint64_t{1} << 37, WireType::LengthDelimited},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(tag_field_number(c.tag), c.number);
    EXPECT_EQ(tag_wire_type(c.tag), c.type);
  }
  EXPECT_TRUE(is_standard_wire_type(WireType::EndGroup));
  // 6 has no enumerator, but WireType has a fixed underlying type, so the cast is valid and the
  // comparison sees 6 > 5.
  EXPECT_FALSE(is_standard_wire_type(tag_wire_type(6)));
  EXPECT_FALSE(is_standard_wire_type(WireType::DeltaMarker));
}

// Each byte equals its position in the output, so a swapped byte or swapped 32-bit halves of the
// 64-bit value would show at once.
TEST(WireFormatTest, FixedValuesAreLittleEndian) {
  std::vector<uint8_t> out;
  WireWriter w(out);
  w.write_fixed32(0x04030201u);
  w.write_fixed64(0x0c0b0a0908070605ull);
  EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  WireReader r(out);
  EXPECT_EQ(r.read_fixed32(), 0x04030201u);
  EXPECT_EQ(r.read_fixed64(), 0x0c0b0a0908070605ull);
  EXPECT_TRUE(r.ok());
  // All 12 bytes are consumed, so one more read returns zero and sets Truncated.
  EXPECT_EQ(r.read_fixed32(), 0u);
  EXPECT_EQ(r.error(), ReadError::Truncated);
}

// The sizes give prefixes of 1, 1, 2 and 3 bytes, all below the 5 reserved, so the body is moved
// down in each case. The leading 0xaa puts the prefix at a nonzero offset.
TEST(WireFormatTest, LengthPrefixIsBackfilledAtItsShortestForm) {
  for (size_t body : {size_t{0}, size_t{127}, size_t{128}, size_t{20000}}) {
    SCOPED_TRACE(body);
    std::vector<uint8_t> out = {0xaa};
    WireWriter w(out);
    size_t at = w.begin_length_prefix();
    // Pushing may reallocate the buffer; `at` is an index and stays valid.
    for (size_t i = 0; i < body; ++i) out.push_back(static_cast<uint8_t>(i));
    w.end_length_prefix(at);
    ASSERT_EQ(out.size(), 1 + varint_size(body) + body);
    WireReader r(std::span<const uint8_t>(out).subspan(1));
    auto view = r.read_length_delimited();
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(view.size(), body);
    for (size_t i = 0; i < body; ++i) ASSERT_EQ(view[i], static_cast<uint8_t>(i));
  }
}

// The prefix announces 5 bytes and 2 follow; the result is an empty view, not a shortened one.
TEST(WireFormatTest, LengthBeyondTheInputIsTruncated) {
  const std::vector<uint8_t> bytes = {0x05, 'a', 'b'};
  WireReader r(bytes);
  EXPECT_TRUE(r.read_length_delimited().empty());
  EXPECT_EQ(r.error(), ReadError::Truncated);
}

}  // namespace
}  // namespace tessel::proto::wire
