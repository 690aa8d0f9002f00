/*
 * Checks the bit writer through exact bytes for chosen values, bit counts on both sides of the
 * size-class limits, and random sequences decoded again by SliceReader. Bits fill a byte from its
 * lowest bit upwards, which is how the expected bytes have to be read. The writer appends to a
 * vector owned by the test, and a partly filled last byte reaches that vector when finish() or the
 * destructor runs, so complete output is compared after one of these.
 */
#include "tessel/stream/writer/bitstream_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "tessel/stream/reader/slice_reader.h"

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// Runs the body on a writer at bit 0 and returns the padded bytes, for cases that need no access
// to the writer afterwards.
Bytes written(const std::function<void(BitstreamWriter&)>& body) {
  Bytes out;
  BitstreamWriter w(out);
  body(w);
  // The explicit finish matters: w is destroyed after the return value has been formed, so bits
  // flushed by the destructor could miss the returned vector.
  w.finish();
  return out;
}

// Starts from a vector that already holds a byte, which shows that the writer appends, and that
// bit_count() covers its own bits: it is 1 although the vector holds 0xEE.
TEST(BitstreamWriter, FinishAndAlignment) {
  Bytes out{0xEE};
  {
    BitstreamWriter w(out);
    w.finish();
    EXPECT_EQ(out, Bytes{0xEE}) << "a fresh writer appends nothing";
    w.write_bit(true);
    EXPECT_EQ(out.size(), 1u) << "a pending bit is not a byte yet";
    EXPECT_EQ(w.bit_count(), 1u);
  }  // the destructor finishes
  EXPECT_EQ(out, (Bytes{0xEE, 0x01}));

  // 3 bits, then AB shifted up by 3 across two bytes; the last byte's top bits are zero.
  EXPECT_EQ(written([](BitstreamWriter& w) {
              w.write_bits(0b101, 3);
              w.write_bytes(Bytes{0xAB});
            }),
            (Bytes{0x5D, 0x05}));
}

// Each row gives the finished bytes and the length before padding. ubitvar 16 puts the low four
// bits (0) first, then selector 1 at bit 4 (0x10), then 16 >> 4 = 1 at bit 6 (0x40), which gives
// 0x50 and 10 bits. fp 4 is a 0 bit, a 1 bit and four value bits: 2 + (4 << 2) = 0x12.
TEST(BitstreamWriter, EncodingsGiveTheDocumentedBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A normal is a sign bit and 11 bits of magnitude in steps of 1/2047: 0.5 gives 1023.5, cut to
  // 1023, and shifted past the sign that is 0x07FE. A coordinate is an integer flag, a fraction
  // flag, then, unless both are 0, a sign, 14 bits of integer minus one and 5 bits of 1/32 steps
  // as flagged. For 2.75 the flags give 3, the integer 1 << 3 and the fraction 24 << 17, hence 0B
  // 00 30. Negative values that truncate to zero lose their sign.
  const struct {
    const char* name;
    std::function<void(BitstreamWriter&)> write;
    Bytes expected;
    uint64_t bits;
  } cases[] = {
      {"ubitvar 15", [](auto& w) { w.write_ubit_var(15); }, {0x0F}, 6},
      {"ubitvar 16", [](auto& w) { w.write_ubit_var(16); }, {0x50, 0x00}, 10},
      {"ubitvar 4096", [](auto& w) { w.write_ubit_var(4096); }, {0x30, 0x40, 0x00, 0x00, 0x00}, 34},
      {"ubitvar max", [](auto& w) { w.write_ubit_var(4294967295u); }, {0xFF, 0xFF, 0xFF, 0xFF, 0x03}, 34},
      {"fp 0", [](auto& w) { w.write_ubit_var_fp(0); }, {0x01}, 3},
      {"fp 4", [](auto& w) { w.write_ubit_var_fp(4); }, {0x12}, 6},
      {"fp 16", [](auto& w) { w.write_ubit_var_fp(16); }, {0x84, 0x00}, 13},
      {"var-u32 300", [](auto& w) { w.write_var_u32(300); }, {0xAC, 0x02}, 16},
      {"var-u64 max",
       [](auto& w) { w.write_var_u64(UINT64_MAX); },
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       80},
      {"normal 1.0", [](auto& w) { w.write_normal(1.0f); }, {0xFE, 0x0F}, 12},
      {"normal -1.0", [](auto& w) { w.write_normal(-1.0f); }, {0xFF, 0x0F}, 12},
      {"normal 0.5", [](auto& w) { w.write_normal(0.5f); }, {0xFE, 0x07}, 12},
      {"normal 1.5 saturates", [](auto& w) { w.write_normal(1.5f); }, {0xFE, 0x0F}, 12},
      {"normal NaN", [nan](auto& w) { w.write_normal(nan); }, {0x00, 0x00}, 12},
      {"normal -0.0002", [](auto& w) { w.write_normal(-0.0002f); }, {0x00, 0x00}, 12},
      {"coordinate 0", [](auto& w) { w.write_coordinate(0.0f); }, {0x00}, 2},
      {"coordinate 0.01", [](auto& w) { w.write_coordinate(0.01f); }, {0x00}, 2},
      {"coordinate -0.01", [](auto& w) { w.write_coordinate(-0.01f); }, {0x00}, 2},
      {"coordinate 1.0", [](auto& w) { w.write_coordinate(1.0f); }, {0x01, 0x00, 0x00}, 17},
      {"coordinate -0.5", [](auto& w) { w.write_coordinate(-0.5f); }, {0x86}, 8},
      {"coordinate 2.75", [](auto& w) { w.write_coordinate(2.75f); }, {0x0B, 0x00, 0x30}, 22},
      {"coordinate -1.03125", [](auto& w) { w.write_coordinate(-1.03125f); }, {0x07, 0x00, 0x02}, 22},
      {"coordinate clamps above 16384", [](auto& w) { w.write_coordinate(20000.0f); }, {0xF9, 0xFF, 0x01}, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    BitstreamWriter w(out);
    c.write(w);
    // Compared before finish() so that padding plays no part: ubitvar 16 has 10 bits although its
    // output takes two bytes.
    EXPECT_EQ(w.bit_count(), c.bits);
    w.finish();
    EXPECT_EQ(out, c.expected);
  }
}

// Takes values next to each limit, where an off-by-one comparison in the writer would pick the
// wrong class. The ubitvar lengths are 6 bits plus 0, 4, 8 or 28 more. The fp lengths are a prefix
// plus a value field: 1+2, 2+4, 3+10, 4+17 and 4+31.
TEST(BitstreamWriter, SelectorAndClassSwitches) {
  const std::pair<uint32_t, uint64_t> ubit[] = {{15, 6}, {16, 10}, {255, 10}, {256, 14}, {4095, 14}, {4096, 34}};
  for (const auto& [value, bits] : ubit) {
    Bytes out;
    BitstreamWriter w(out);
    w.write_ubit_var(value);
    EXPECT_EQ(w.bit_count(), bits) << value;
  }
  const std::pair<uint32_t, uint64_t> fp[] = {{3, 3},     {4, 6},     {15, 6},      {16, 13},
                                              {1023, 13}, {1024, 21}, {131071, 21}, {131072, 35}};
  for (const auto& [value, bits] : fp) {
    Bytes out;
    BitstreamWriter w(out);
    w.write_ubit_var_fp(value);
    EXPECT_EQ(w.bit_count(), bits) << value;
  }
}

// Covers a bit count of zero, one that ends inside a byte, and one larger than the source. For 12
// bits of 12 34 the first byte goes out whole and the second gives its low four bits, 0x04.
TEST(BitstreamWriter, WriteBitsAsBytes) {
  EXPECT_TRUE(written([](auto& w) { EXPECT_TRUE(w.write_bits_as_bytes({}, 0).has_value()); }).empty());
  EXPECT_EQ(written([](auto& w) {
              ASSERT_TRUE(w.write_bits_as_bytes(Bytes{0x12, 0x34}, 12).has_value());
            }),
            (Bytes{0x12, 0x04}));
  Bytes out;
  BitstreamWriter w(out);
  // Nine bits need two source bytes. The length has to be checked before the first write, since
  // the test expects a bit count of 0 after the error.
  const Status short_source = w.write_bits_as_bytes(Bytes{0xFF}, 9);
  ASSERT_FALSE(short_source.has_value());
  EXPECT_EQ(short_source.error().kind(), ErrorKind::IoError);
  EXPECT_EQ(short_source.error().display(), "IO error: not enough source bytes for requested bit count");
  EXPECT_EQ(w.bit_count(), 0u) << "nothing written";
}

// Random sequences of every encoding, written and read back in the same order.
TEST(BitstreamWriter, RandomRoundTripsThroughSliceReader) {
  // The fixed seed makes a failing round and item come up again on the next run of the same build.
  std::mt19937_64 rng(0x5EED);
  enum Kind { Bits, Bool, VarU32, VarU64, Ubit, UbitFp, ByteRun, Normal, Coordinate, KindCount };
  // Keeps what the reader needs to check one entry: width for Bits, f for the two float kinds,
  // bytes for ByteRun and value for the rest.
  struct Item {
    Kind kind;
    uint64_t value;
    uint32_t width;
    float f;
    Bytes bytes;
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<Item> items;
    Bytes out;
    {
      // The inner scope ends the writer before reading starts, so its destructor has already put
      // the last partial byte into out.
      BitstreamWriter w(out);
      for (int i = 0; i < 60; ++i) {
        Item it{static_cast<Kind>(rng() % KindCount), 0, 0, 0.0f, {}};
        // Skew values towards small magnitudes so every size class shows up.
        const uint64_t raw = rng() >> (rng() % 64);
        switch (it.kind) {
          case Bits:
            it.width = static_cast<uint32_t>(rng() % 65);
            // Width 64 is handled apart because shifting a 64-bit value by 64 is undefined. The
            // mask drops bits above the width, which could not come back; width 3 keeps raw & 7,
            // and width 0 gives 0.
            it.value = it.width == 64 ? raw : raw & ((1ull << it.width) - 1);
            w.write_bits(it.value, it.width);
            break;
          case Bool:
            it.value = raw & 1;
            w.write_bit(it.value != 0);
            break;
          case VarU32:
            it.value = static_cast<uint32_t>(raw);
            w.write_var_u32(static_cast<uint32_t>(it.value));
            break;
          case VarU64:
            it.value = raw;
            w.write_var_u64(raw);
            break;
          case Ubit:
            it.value = static_cast<uint32_t>(raw);
            w.write_ubit_var(static_cast<uint32_t>(it.value));
            break;
          case UbitFp:
            // Limited to 31 bits, the size of the value field in the longest fp class (35 bits
            // with its 4-bit prefix).
            it.value = raw & 0x7FFFFFFF;
            w.write_ubit_var_fp(static_cast<uint32_t>(it.value));
            break;
          case ByteRun:
            // Lengths run from 0 to 19, so empty runs are covered too.
            it.bytes.resize(rng() % 20);
            for (auto& b : it.bytes) b = static_cast<uint8_t>(rng());
            w.write_bytes(it.bytes);
            break;
          case Normal:
            it.f = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
            w.write_normal(it.f);
            break;
          case Coordinate:
            // The divisor of 1 to 1000 brings in many small values, while the magnitude stays
            // within 16000, below the clamp that would break the comparison on reading.
            it.f =
                std::uniform_real_distribution<float>(-16000.0f, 16000.0f)(rng) / static_cast<float>(1 + rng() % 1000);
            w.write_coordinate(it.f);
            break;
          case KindCount:
            break;
        }
        items.push_back(std::move(it));
      }
    }
    SliceReader r(out);
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& it = items[i];
      SCOPED_TRACE(testing::Message() << "round " << round << " item " << i << " kind " << it.kind);
      switch (it.kind) {
        case Bits:
          // The stream carries no type marks, so one wrong length would shift everything after it.
          // ASSERT stops the test at the first mismatch instead of reporting the items that
          // follow.
          ASSERT_EQ(r.read_bits(it.width), it.value);
          break;
        case Bool:
          ASSERT_EQ(r.read_bool(), it.value != 0);
          break;
        case VarU32:
          ASSERT_EQ(r.read_var_u32(), it.value);
          break;
        case VarU64:
          ASSERT_EQ(r.read_var_u64(), it.value);
          break;
        case Ubit:
          ASSERT_EQ(r.read_ubit_var(), it.value);
          break;
        case UbitFp:
          ASSERT_EQ(r.read_ubit_var_fp(), it.value);
          break;
        case ByteRun:
          // A byte run has no length prefix in the stream, so the length comes from the recorded
          // item.
          ASSERT_EQ(r.read_bytes(static_cast<uint32_t>(it.bytes.size())), it.bytes);
          break;
        case Normal: {
          // Decoded by hand from the sign bit and 11 magnitude bits. Truncation loses less than
          // one step of 1/2047, and the 1e-6 leaves room for float rounding.
          const bool negative = r.read_bool();
          const float magnitude = static_cast<float>(r.read_bits(11)) * (1.0f / 2047.0f);
          const float back = negative ? -magnitude : magnitude;
          ASSERT_LT(std::fabs(back - it.f), 1.0f / 2047.0f + 1e-6f);
          ASSERT_LE(std::fabs(back), std::fabs(it.f) + 1e-6f) << "truncated toward zero";
          break;
        }
        case Coordinate: {
          // Repeats the writer's truncation to 1/32 steps: 1.04 * 32 = 33.28 becomes 33, so
          // 1.03125 is expected.
          const float grid = std::trunc(std::fabs(it.f) * 32.0f) / 32.0f;
          const float expected = grid == 0.0f ? 0.0f : std::copysign(grid, it.f);
          ASSERT_EQ(r.read_coordinate(), expected);
          break;
        }
        case KindCount:
          break;
      }
    }
    EXPECT_TRUE(r.ok());
    EXPECT_LT(r.bits_remaining(), 8u) << "only the zero padding of the last byte is left";
  }
}

}  // namespace
}  // namespace tessel::stream
