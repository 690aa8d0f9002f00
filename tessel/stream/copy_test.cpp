/*
 * Checks the bulk bit copies against a plain bit-by-bit copy of the same range. The ranges and
 * writer offsets are chosen to reach the head, body and tail steps in different combinations.
 * Refused ranges and an overflowed reader must return an error.
 */
#include "tessel/stream/copy.h"

#include <gtest/gtest.h>

#include <random>

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// Bit k of the data, lowest bit of a byte first: bit 10 is bit 2 of byte 1.
uint32_t bit_of(const Bytes& d, uint64_t k) { return (d[k / 8] >> (k % 8)) & 1u; }

TEST(CopyOriginalBits, MatchesABitByBitCopyForEveryShape) {
  // The fixed seed gives the same data on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  Bytes data(24);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  // "unaligned long" splits into a 5-bit head, 18 whole bytes and a 1-bit tail; "inside one byte"
  // is a head only.
  const struct {
    const char* name;
    uint64_t start, count;
  } ranges[] = {
      {"inside one byte", 2, 5}, {"byte boundaries", 8, 64}, {"zero bits", 13, 0},
      {"unaligned long", 3, 150}, {"to the very end", 5, 187}, {"whole data", 0, 192},
  };
  for (const auto& range : ranges) {
    // Offset 0 leaves the writer aligned; 1 and 7 make whole source bytes straddle two output
    // bytes.
    for (uint32_t writer_offset : {0u, 1u, 7u}) {
      SCOPED_TRACE(testing::Message() << range.name << " writer offset " << writer_offset);
      Bytes out, expected;
      {
        BitstreamWriter w(out);
        w.write_bits(0x55, writer_offset);
        ASSERT_TRUE(copy_original_bits(data, range.start, range.count, w).has_value());
        EXPECT_EQ(w.bit_count(), writer_offset + range.count);
      }
      {
        BitstreamWriter w(expected);
        w.write_bits(0x55, writer_offset);
        for (uint64_t k = 0; k < range.count; ++k) w.write_bit(bit_of(data, range.start + k) != 0);
      }
      EXPECT_EQ(out, expected);
    }
  }
}

TEST(CopyOriginalBits, RangePastTheEndIsRefused) {
  const Bytes data{1, 2};
  Bytes out;
  BitstreamWriter w(out);
  // The data has 16 bits: 10 + 7 ends one bit too far, and start 17 is refused even with a count
  // of zero because the range check comes first.
  for (auto [start, count] : {std::pair<uint64_t, uint64_t>{10, 7}, {17, 0}, {0, UINT64_MAX}}) {
    const Status s = copy_original_bits(data, start, count, w);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind(), ErrorKind::IoError);
  }
  EXPECT_EQ(w.bit_count(), 0u);
}

TEST(CopyRemainingBits, MovesEverythingLeftIncludingPadding) {
  const Bytes data{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
  // 63 leaves 25 bits starting at the last bit of a byte; 88 consumes everything, and copying
  // nothing must still succeed.
  for (uint32_t consumed : {0u, 5u, 8u, 63u, 88u}) {
    SCOPED_TRACE(consumed);
    SliceReader r(data);
    r.skip_bits(consumed);
    Bytes out;
    {
      BitstreamWriter w(out);
      ASSERT_TRUE(copy_remaining_bits(r, w).has_value());
      EXPECT_EQ(w.bit_count(), data.size() * 8 - consumed);
    }
    EXPECT_EQ(r.bits_remaining(), 0u);
    // Skipping exactly the bits that were left must not count as an overflow.
    EXPECT_TRUE(r.ok());
    Bytes expected;
    {
      BitstreamWriter w(expected);
      for (uint64_t k = consumed; k < data.size() * 8; ++k) w.write_bit(bit_of(data, k) != 0);
    }
    EXPECT_EQ(out, expected);
  }
  SliceReader dry(data);
  dry.read_bits_as_bytes(200);  // too short: flags the reader
  dry.read_bits(64);
  dry.read_bits(64);
  Bytes out;
  BitstreamWriter w(out);
  const Status s = copy_remaining_bits(dry, w);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().display(), "IO error: unexpected end of entity data");
}

}  // namespace
}  // namespace tessel::stream
