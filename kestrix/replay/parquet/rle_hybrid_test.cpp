#include "kestrix/replay/parquet/rle_hybrid.h"

#include <gtest/gtest.h>

namespace kestrix::replay::parquet {
namespace {

std::vector<uint32_t> decode_all(std::span<const uint8_t> data, int width, size_t count, bool* ok = nullptr) {
  RleHybridDecoder d(data, width);
  std::vector<uint32_t> out(count);
  out.resize(d.decode(out));
  if (ok) *ok = d.ok();
  return out;
}

TEST(RleHybrid, RoundTripsRunsAndPackedGroups) {
  const struct {
    const char* name;
    std::vector<uint32_t> values;
    int width;
  } cases[] = {
      {"empty", {}, 1},
      {"one long run", std::vector<uint32_t>(1000, 1), 1},
      {"alternating", {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, 1},
      {"packed then run then packed", {1, 2, 3, 4, 5, 6, 7, 0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1, 2, 3}, 3},
      {"short repeats stay packed", {7, 7, 7, 1, 1, 1, 1, 1, 1, 1, 2}, 3},
      {"wide indices", {0, 70000, 123456, 131071, 5}, 17},
      {"32-bit values", {0xFFFFFFFFu, 0, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                         0xFFFFFFFFu, 0xFFFFFFFFu}, 32},
      {"zero width", std::vector<uint32_t>(17, 0), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> encoded;
    rle_hybrid_encode(c.values, c.width, encoded);
    bool ok = false;
    // Asking for more than was written gives exactly what was written (plus group padding).
    const std::vector<uint32_t> back = decode_all(encoded, c.width, c.values.size(), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(back, c.values);
  }
}

TEST(RleHybrid, PackedRunsOfEveryWidthInPiecesOfAnySize) {
  // One long packed run (no value repeats) at every width, read in pieces that start and end
  // anywhere in a group: whole, and cut one byte short, as writers that drop the padding
  // leave it.
  for (int width = 1; width <= 32; ++width) {
    SCOPED_TRACE(width);
    const uint64_t limit = uint64_t{1} << width;
    std::vector<uint32_t> values;
    for (uint32_t i = 0; i < 203; ++i) values.push_back(static_cast<uint32_t>((i * 2654435761u + i / 2) % limit));
    std::vector<uint8_t> encoded;
    rle_hybrid_encode(values, width, encoded);
    std::vector<uint32_t> padded = values;
    padded.resize(208, 0);  // 26 groups
    for (size_t cut : {0u, 1u}) {
      const std::vector<uint8_t> data(encoded.begin(), encoded.end() - static_cast<std::ptrdiff_t>(cut));
      const size_t held = cut == 0 ? 208 : (26 * static_cast<size_t>(width) - 1) * 8 / static_cast<size_t>(width);
      for (size_t piece : {1u, 3u, 8u, 13u, 64u, 500u}) {
        RleHybridDecoder d(data, width);
        std::vector<uint32_t> back;
        std::vector<uint32_t> buffer(piece);
        while (true) {
          const size_t n = d.decode(buffer);
          back.insert(back.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
          if (n < piece) break;
        }
        EXPECT_TRUE(d.ok());
        EXPECT_EQ(back, std::vector<uint32_t>(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(held)))
            << "cut " << cut << ", pieces of " << piece;
      }
    }
  }
}

TEST(RleHybrid, DecodesTheFormatsOwnExample) {
  // Bit-packed run of 8 values 0..7 at width 3: header 0x03, then 3 bytes.
  const uint8_t packed[] = {0x03, 0x88, 0xC6, 0xFA};
  EXPECT_EQ(decode_all(packed, 3, 8), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Run of 5 copies of 300 at width 9: header 5 << 1, value in two bytes.
  const uint8_t run[] = {0x0A, 0x2C, 0x01};
  EXPECT_EQ(decode_all(run, 9, 10), (std::vector<uint32_t>(5, 300)));
}

TEST(RleHybrid, MalformedInputStops) {
  bool ok = true;
  const uint8_t cut_value[] = {0x0A, 0x2C};  // repeated value needs two bytes
  EXPECT_TRUE(decode_all(cut_value, 9, 5, &ok).empty());
  EXPECT_FALSE(ok);
  const uint8_t too_big[] = {0x04, 0x09};  // value 9 does not fit width 3
  EXPECT_TRUE(decode_all(too_big, 3, 2, &ok).empty());
  EXPECT_FALSE(ok);
  const uint8_t bad_varint[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_TRUE(decode_all(bad_varint, 1, 4, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(decode_all({}, 33, 1, &ok).empty());
  EXPECT_FALSE(ok);
  // A packed run claiming more groups than its bytes hold yields what the bytes hold.
  const uint8_t short_packed[] = {0x21, 0xFF};  // 16 groups declared, one byte at width 1
  EXPECT_EQ(decode_all(short_packed, 1, 100, &ok), (std::vector<uint32_t>(8, 1)));
  EXPECT_TRUE(ok);
}

}  // namespace
}  // namespace kestrix::replay::parquet
