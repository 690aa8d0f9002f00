/*
 * Checks the bit reader against byte sequences worked out by hand and, for wide reads and bulk
 * copies, against results built up from smaller pieces. The tests put a reader over a byte vector,
 * read, and compare the value, usually with the bit position and the sticky flag, since a decoder
 * can return the right value and still leave the next read at the wrong bit. The reader borrows
 * its bytes, so the vectors are named locals or table entries that outlive it.
 */
#include "tessel/stream/reader/slice_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// One row for the variable-length integer tests. bits_consumed is compared with bit_position(), so
// a row fails when the value is right but too many or too few bits were taken.
struct UintCase {
  const char* name;
  Bytes bytes;
  uint64_t expected;
  uint64_t bits_consumed;
};

TEST(SliceReader, VarU32Table) {
  // In the 300 row, the low seven bits of 0xAC give 44 and the second byte adds 2 << 7 = 256. In
  // the max row, four bytes supply 28 bits and 0x0F the last four.
  const UintCase cases[] = {
      {"one byte", {0x7F}, 127, 8},
      {"two bytes", {0x80, 0x01}, 128, 16},
      {"300", {0xAC, 0x02}, 300, 16},
      {"max", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, 4294967295u, 40},
      // The fifth byte ends the number whatever its top bit; only its low 4 bits count.
      {"six bytes stop at five", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 4294967295u, 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SliceReader r(c.bytes);
    EXPECT_EQ(r.read_var_u32(), c.expected);
    EXPECT_EQ(r.bit_position(), c.bits_consumed);
    EXPECT_TRUE(r.ok());
  }
  const Bytes six{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  SliceReader r(six);
  r.read_var_u32();
  EXPECT_EQ(r.read_bits(8), 0x01u) << "the sixth byte is left for the next read";
}

TEST(SliceReader, VarI32ZigZag) {
  // An even raw value v decodes to v / 2; an odd one has all bits of v >> 1 flipped, so raw 3
  // becomes 1 xor all ones, which is -2. The last two rows are raw 0xFFFFFFFE and 0xFFFFFFFF, the
  // two ends of the int32 range.
  const struct {
    Bytes bytes;
    int32_t expected;
  } cases[] = {{{0x00}, 0}, {{0x01}, -1}, {{0x02}, 1}, {{0x03}, -2}, {{0xFE, 0xFF, 0xFF, 0xFF, 0x0F}, 2147483647},
               {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, INT32_MIN}};
  for (const auto& c : cases) {
    SliceReader r(c.bytes);
    EXPECT_EQ(r.read_var_i32(), c.expected);
  }
}

TEST(SliceReader, VarU64BoundsAndOverlongValues) {
  // Nine bytes carry 63 bits, so the tenth can add bit 63 alone: 0x01 is its largest valid value.
  Bytes max(9, 0xFF);
  max.push_back(0x01);
  SliceReader r(max);
  EXPECT_EQ(r.read_var_u64(), UINT64_MAX);
  EXPECT_TRUE(r.ok());

  Bytes overlong(11, 0x80);  // an 11th byte would be needed
  SliceReader bad(overlong);
  bad.read_var_u64();
  EXPECT_TRUE(bad.overflowed());
  EXPECT_EQ(bad.bit_position(), 80u) << "stops after ten bytes";

  // A tenth byte above 1 holds bits past 64: refused, not cut down to the low bit.
  Bytes wide(9, 0xFF);
  wide.push_back(0x02);
  SliceReader past(wide);
  uint64_t value = 0;
  EXPECT_FALSE(past.read_var_u64_checked(value));
  EXPECT_TRUE(past.overflowed());
  SliceReader fits(max);
  EXPECT_TRUE(fits.read_var_u64_checked(value));
  EXPECT_EQ(value, UINT64_MAX);
}

TEST(SliceReader, UbitVarExamplesAndSelectorSwitches) {
  // The head's low four bits are the value's low bits, and its top two select how many more
  // follow. For 16, the low six bits of 0x50 are 010000: selector 1, low bits 0. The next four
  // bits are the 01 left in 0x50 plus two zeros, so 1 << 4 = 16. With selector 3, 28 more bits
  // fill the 32-bit value exactly.
  const UintCase cases[] = {
      {"15", {0x0F}, 15, 6},
      {"16", {0x50, 0x00}, 16, 10},
      {"4096", {0x30, 0x40, 0x00, 0x00, 0x00}, 4096, 34},
      {"max", {0xFF, 0xFF, 0xFF, 0xFF, 0x03}, 4294967295u, 34},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SliceReader r(c.bytes);
    EXPECT_EQ(r.read_ubit_var(), c.expected);
    EXPECT_EQ(r.bit_position(), c.bits_consumed);
  }
}

TEST(SliceReader, FieldPathUbitVarExamples) {
  // 0x12 starts with the bits 0, 1, which select the 4-bit form, and 0x12 >> 2 leaves 4. 0x84
  // starts with 0, 0, 1, and 0x84 >> 3 leaves 16. In the 31-bit row, value bit 30 follows four
  // prefix zeros, so it is stream bit 34: bit 2 of the fifth byte.
  const UintCase cases[] = {
      {"0", {0x01}, 0, 3},
      {"4", {0x12}, 4, 6},
      {"16", {0x84, 0x00}, 16, 13},
      {"31-bit class", {0x00, 0x00, 0x00, 0x00, 0x04}, 1u << 30, 35},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SliceReader r(c.bytes);
    EXPECT_EQ(r.read_ubit_var_fp(), c.expected);
    EXPECT_EQ(r.bit_position(), c.bits_consumed);
  }
}

TEST(SliceReader, ReadBitsAcrossWordsAndWidths) {
  // A counting pattern read back with every width 1..64 from every start bit 0..7.
  Bytes data(64);
  // 37 is odd, so the 64 bytes all differ modulo 256 and a read from the wrong byte shows up.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  auto bit_at = [&](uint64_t k) { return (data[k / 8] >> (k % 8)) & 1u; };
  for (uint32_t start = 0; start < 8; ++start) {
    // Width 64 needs the slow path whatever the start bit, because the lookahead holds at most 63
    // bits. The longest read ends at bit 71, far from the end of the data, so only the joining of
    // words is tested here.
    for (uint32_t width = 1; width <= 64; ++width) {
      SliceReader r(data);
      r.skip_bits(start);
      uint64_t expected = 0;
      for (uint32_t b = 0; b < width; ++b) expected |= uint64_t{bit_at(start + b)} << b;
      ASSERT_EQ(r.read_bits(width), expected) << "start " << start << " width " << width;
      ASSERT_EQ(r.bit_position(), start + width);
    }
  }
}

TEST(SliceReader, PastTheEndYieldsZeroBitsAndSetsTheFlag) {
  Bytes data{0xFF};
  SliceReader r(data);
  EXPECT_EQ(r.read_bits(4), 0xFu);
  EXPECT_EQ(r.bits_remaining(), 4u);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.read_bits(8), 0x0Fu) << "the 4 real bits, then zeros";
  EXPECT_TRUE(r.overflowed());
  EXPECT_EQ(r.bits_remaining(), 0u);
  EXPECT_EQ(r.read_bits(64), 0u);
  EXPECT_FALSE(r.read_bool());
  // Past the end the first byte of the number reads as zero. Its clear continuation bit ends the
  // loop at once.
  EXPECT_EQ(r.read_var_u32(), 0u);
  EXPECT_TRUE(r.overflowed()) << "sticky";

  // A default reader has three null pointers, hence a length of 0, and its reads must act like
  // reads past the end.
  SliceReader empty;
  EXPECT_EQ(empty.bits_remaining(), 0u);
  EXPECT_EQ(empty.read_ubit_var(), 0u);
  EXPECT_TRUE(empty.overflowed());
}

TEST(SliceReader, ReadBytesShortCaseConsumesNothing) {
  Bytes data{0xAA, 0xBB, 0xCC};
  SliceReader r(data);
  const Bytes got = r.read_bytes(4);
  EXPECT_TRUE(got.empty()) << "no allocation of the asked size";
  EXPECT_TRUE(r.overflowed());
  EXPECT_EQ(r.bit_position(), 0u);
  // The flag does not block later reads, so the 24 bits still arrive, first byte lowest.
  EXPECT_EQ(r.read_bits(24), 0xCCBBAAu) << "the next read still sees those 3 bytes";

  SliceReader huge(data);
  EXPECT_TRUE(huge.read_bytes(0xFFFFFFFFu).empty());
  EXPECT_TRUE(huge.overflowed());

  // A single argument picks the span overload, where the vector's size, 4, is the number of bytes
  // asked for. The 0xEE filler shows whether a refused read wrote anything.
  Bytes buffer(4, 0xEE);
  SliceReader into_buffer(data);
  EXPECT_FALSE(into_buffer.read_bytes_into(buffer));
  EXPECT_TRUE(into_buffer.overflowed());
  EXPECT_EQ(buffer, Bytes(4, 0xEE));
  EXPECT_EQ(into_buffer.read_bits(24), 0xCCBBAAu);
}

TEST(SliceReader, ReadBytesAlignedAndUnaligned) {
  Bytes data(40);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  for (uint32_t shift = 0; shift < 8; ++shift) {
    SCOPED_TRACE(shift);
    SliceReader r(data);
    r.skip_bits(shift);
    const Bytes got = r.read_bytes(30);
    ASSERT_EQ(got.size(), 30u);
    for (size_t i = 0; i < got.size(); ++i) {
      // Off a byte boundary a result byte straddles two source bytes: its low 8 - shift bits are
      // the top of data[i], the rest the bottom of data[i + 1]. Shift 0 gives data[i] itself, the
      // aligned case.
      const unsigned wide = data[i] | (data[i + 1] << 8);
      ASSERT_EQ(got[i], static_cast<uint8_t>(wide >> shift)) << i;
    }
    EXPECT_EQ(r.bit_position(), shift + 240u);
    EXPECT_TRUE(r.ok());
  }
  // Aligned reads after a lookahead refill come straight from the data.
  SliceReader r(data);
  // This read refills the lookahead with 56 bits and moves the internal pointer to byte 7, while
  // the logical position is byte 2. The view must start at byte 2, and the read after it at byte
  // 7.
  EXPECT_EQ(r.read_bits(16), uint64_t{data[0]} | uint64_t{data[1]} << 8);
  const auto view = r.read_bytes_view(5);
  ASSERT_EQ(view.size(), 5u);
  EXPECT_EQ(view.data(), data.data() + 2);
  EXPECT_EQ(r.read_bits(8), data[7]);
}

// Unaligned copies go a word at a time straight from the data and byte by byte for the last
// bytes; every length and shift, into a vector or into a caller's buffer, must match
// byte-by-byte reads, write no further than asked and leave the reader at the same bit, also
// when the copy ends on the last byte of the data.
TEST(SliceReader, UnalignedReadBytesMatchesBitReadsUpToTheEnd) {
  // The lengths lie around multiples of 8, where the word copy hands over to single bytes.
  for (size_t n : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 31u, 64u}) {
    for (size_t spare : {0u, 1u, 9u}) {
      for (uint32_t shift = 1; shift < 8; ++shift) {
        SCOPED_TRACE(::testing::Message() << "n=" << n << " spare=" << spare << " shift=" << shift);
        Bytes data(n + 1 + spare);  // n bytes after `shift` bits fit with 8 - shift bits over
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
        SliceReader fast(data), into_buffer(data), slow(data);
        fast.skip_bits(shift);
        into_buffer.skip_bits(shift);
        slow.skip_bits(shift);
        Bytes got;
        ASSERT_TRUE(fast.read_bytes_into(static_cast<uint32_t>(n), got));
        ASSERT_EQ(got.size(), n);
        Bytes buffer(n + 1, 0xEE);
        ASSERT_TRUE(into_buffer.read_bytes_into(std::span<uint8_t>(buffer).first(n)));
        EXPECT_EQ(buffer[n], 0xEE) << "written past the asked bytes";
        for (size_t i = 0; i < n; ++i) {
          const auto expected = static_cast<uint8_t>(slow.read_bits(8));
          ASSERT_EQ(got[i], expected) << i;
          ASSERT_EQ(buffer[i], expected) << i;
        }
        // Position and remaining count are taken before the extra read below moves the slow reader
        // on. That read covers the 8 - shift bits left in the last copied byte, so a stale
        // lookahead shows up even if the counts agree. With spare 0 it ends exactly at the end of
        // the data, which must not set the flag.
        const uint64_t position = slow.bit_position();
        const uint64_t remaining = slow.bits_remaining();
        const uint64_t next_bits = slow.read_bits(8 - shift);
        for (SliceReader* r : {&fast, &into_buffer}) {
          EXPECT_EQ(r->bit_position(), position);
          EXPECT_EQ(r->bits_remaining(), remaining);
          EXPECT_EQ(r->read_bits(8 - shift), next_bits);
          EXPECT_TRUE(r->ok());
        }
      }
    }
  }
}

TEST(SliceReader, ReadBitsAsBytes) {
  Bytes data{0x12, 0x34, 0xFF};
  SliceReader r(data);
  // Twelve bits are the whole byte 0x12 and the low half of 0x34, padded to 0x04. The next twelve
  // start at bit 12: the 3 left in 0x34 under the low half of 0xFF gives 0xF3, then 0x0F.
  EXPECT_EQ(r.read_bits_as_bytes(12), (Bytes{0x12, 0x04}));
  EXPECT_EQ(r.bit_position(), 12u);
  EXPECT_EQ(r.read_bits_as_bytes(12), (Bytes{0xF3, 0x0F}));
  SliceReader shorter(data);
  EXPECT_TRUE(shorter.read_bits_as_bytes(40).empty());
  EXPECT_TRUE(shorter.overflowed());
}

TEST(SliceReader, CStringLimitsAndUtf8) {
  struct Case {
    const char* name;
    Bytes bytes;
    uint32_t pre_bits;  // bits skipped first (tests the unaligned path)
    std::string expected;
    bool overflow;
  };
  // The limit counts the bytes before the zero, so 512 characters plus a terminator still pass.
  Bytes max_len(512, 'a');
  max_len.push_back(0);
  Bytes too_long(600, 'b');
  too_long.push_back(0);
  // In the invalid UTF-8 row, 0xFF can't occur in UTF-8 and 0xC3 starts a pair that the terminator
  // cuts short, so each becomes one U+FFFD. The expected literal is split before the "b", which
  // would otherwise be read as another hex digit of the escape.
  std::vector<Case> cases = {
      {"plain", {'h', 'i', 0, 'x'}, 0, "hi", false},
      {"empty", {0}, 0, "", false},
      {"512 bytes", max_len, 0, std::string(512, 'a'), false},
      {"more than 512", too_long, 0, std::string(512, 'b'), true},
      {"invalid utf8", {'a', 0xFF, 'b', 0xC3, 0}, 0, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD", false},
      {"ends without zero", {'a', 'b'}, 0, "ab", true},
  };
  for (const auto& c : cases) {
    for (uint32_t shift : {0u, 3u}) {
      SCOPED_TRACE(std::string(c.name) + (shift ? " unaligned" : " aligned"));
      // Prefix `shift` zero bits so the same string is read off a byte boundary.
      Bytes data;
      // The aligned case copies the bytes without the extra one, since an added zero byte would
      // terminate the row that must end without a zero. With shift 3 only five padding bits follow
      // the string, too few to form a terminator.
      if (shift == 0) {
        data = c.bytes;
      } else {
        // The extra byte takes the bits pushed out of the last one: 'a' (0x61) shifted by 3 leaves
        // 0x08 in data[i] and 0x03 in data[i + 1].
        data.assign(c.bytes.size() + 1, 0);
        for (size_t i = 0; i < c.bytes.size(); ++i) {
          data[i] |= static_cast<uint8_t>(c.bytes[i] << shift);
          data[i + 1] |= static_cast<uint8_t>(c.bytes[i] >> (8 - shift));
        }
      }
      SliceReader r(data);
      r.skip_bits(shift);
      EXPECT_EQ(r.read_cstring(), c.expected);
      EXPECT_EQ(r.overflowed(), c.overflow);
    }
  }
  const Bytes two{'a', 0, 'b', 'c', 0};
  SliceReader r(two);
  EXPECT_EQ(r.read_cstring(), "a");
  EXPECT_EQ(r.read_cstring(), "bc") << "the zero byte is consumed";
}

TEST(SliceReader, NormalVec3) {
  // has_x 1, has_y 0, x sign 0, x magnitude 2047, z sign 1.
  {
    Bytes data(2);
    // With has_y clear, y takes no bits at all, so the z sign follows x directly at bit 14.
    uint32_t bits = 1 | (0 << 1) | (0 << 2) | (2047u << 3) | (1u << 14);
    data[0] = bits & 0xFF;
    data[1] = (bits >> 8) & 0xFF;
    SliceReader r(data);
    const auto v = r.read_normal_vec3();
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 0.0f);
    EXPECT_FALSE(std::signbit(v[1]));
    // Negative zero compares equal to 0.0f, so the sign needs its own check below.
    EXPECT_EQ(v[2], 0.0f);
    EXPECT_TRUE(std::signbit(v[2])) << "z is -0.0";
    EXPECT_EQ(r.bit_position(), 15u);
  }
  // Both magnitudes 1023, y sign set, z sign clear.
  {
    uint64_t bits = 1 | (1 << 1) | (0 << 2) | (1023ull << 3) | (1ull << 14) | (1023ull << 15) | (0ull << 26);
    Bytes data(4);
    // Copying the first four bytes of a 64-bit integer yields its low 32 bits only on a
    // little-endian host.
    std::memcpy(data.data(), &bits, 4);
    SliceReader r(data);
    const auto v = r.read_normal_vec3();
    EXPECT_NEAR(v[0], 0.49975574f, 1e-7);
    EXPECT_NEAR(v[1], -0.49975574f, 1e-7);
    EXPECT_NEAR(v[2], 0.70745206f, 1e-7);
    EXPECT_EQ(r.bit_position(), 27u);
  }
}

TEST(SliceReader, Coordinate) {
  // The integer part is stored minus one and the fraction in 1/32 steps. For 2.75 the fields are 1
  // and 24, so 2 + 24/32, in 3 + 14 + 5 = 22 bits. Without an integer part the fraction moves up
  // to bit 3, and zero has no sign bit.
  const struct {
    const char* name;
    uint32_t bits;
    uint32_t width;
    float expected;
  } cases[] = {
      {"zero", 0b00, 2, 0.0f},
      {"one", 0b001 /*int,nofrac,sign0*/ | (0u << 3), 17, 1.0f},
      {"minus half", 0b110 | (16u << 3), 8, -0.5f},
      {"2.75", 0b011 | (1u << 3) | (24u << 17), 22, 2.75f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data(4);
    std::memcpy(data.data(), &c.bits, 4);
    SliceReader r(data);
    EXPECT_EQ(r.read_coordinate(), c.expected);
    EXPECT_EQ(r.bit_position(), c.width);
  }
}

// A coordinate cut off by the end of the data reads the missing bits as zero and flags,
// exactly as its single-bit reads would.
TEST(SliceReader, CoordinatePastTheEnd) {
  // In the cut integer row the missing bits read as 0, and the implied plus one with the sign bit
  // set gives -1.
  const struct {
    const char* name;
    Bytes data;
    uint32_t skip;
    float expected;
    bool ok;
  } cases[] = {
      {"flags only in the last bits", {0x00}, 6, 0.0f, true},
      {"integer cut short", {0b00000101}, 0, -1.0f, false},       // int, no frac, negative
      {"fraction cut short", {0x00, 0b10000000}, 14, 0.0f, false},  // frac bit, then nothing
      {"empty data", {}, 0, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SliceReader r(c.data);
    r.skip_bits(c.skip);
    EXPECT_EQ(r.read_coordinate(), c.expected);
    EXPECT_EQ(r.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.bits_remaining(), 0u);
    }
  }
}

TEST(SliceReader, SeekAndSeekBit) {
  Bytes data{1, 2, 3, 4};
  SliceReader r(data);
  // Stopping in the middle of a byte leaves bits in the lookahead, which the seek must drop.
  r.read_bits(20);
  r.seek(2);
  EXPECT_EQ(r.seek_offset(), 2u);
  EXPECT_EQ(r.read_bits(8), 3u);
  r.seek(4);
  EXPECT_EQ(r.bits_remaining(), 0u);
  EXPECT_TRUE(r.ok()) << "seeking to the very end is allowed";
  r.seek_bit(9);
  // Bit 9 is bit 1 of the second byte, and 2 >> 1 leaves 1.
  EXPECT_EQ(r.read_bits(7), 1u);
  r.seek(5);
  EXPECT_TRUE(r.overflowed());
  EXPECT_EQ(r.bits_remaining(), 0u);
}

}  // namespace
}  // namespace tessel::stream
