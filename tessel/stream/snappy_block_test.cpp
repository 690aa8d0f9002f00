/*
 * Sends data through compress_block and back, then feeds decompress_block broken blocks that must
 * come back as SnapDecompress errors.
 */
#include "tessel/stream/snappy_block.h"

#include <gtest/gtest.h>

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SnappyBlock, RoundTripAndReuse) {
  Bytes text;
  for (int i = 0; i < 5000; ++i) text.push_back(static_cast<uint8_t>("demo frames "[i % 12]));
  Bytes packed, back;
  compress_block(text, packed);
  EXPECT_LT(packed.size(), text.size());
  ASSERT_TRUE(decompress_block(packed, back).has_value());
  EXPECT_EQ(back, text);
  // The most compressible input there is must stay under the expansion bound we enforce.
  const Bytes zeros(1 << 20, 0);
  compress_block(zeros, packed);
  ASSERT_TRUE(decompress_block(packed, back).has_value());
  EXPECT_EQ(back, zeros);
  // `back` still holds a megabyte of zeros here, so this also checks that an empty result replaces
  // old content.
  compress_block({}, packed);
  ASSERT_TRUE(decompress_block(packed, back).has_value());
  EXPECT_TRUE(back.empty());
}

TEST(SnappyBlock, BadInputIsSnapDecompress) {
  // The rows stop at different checks. 0xE8 0x07 declares 104 + 7 * 128 = 1000 bytes, above 32 * 3
  // = 96. The truncated body declares 10, within 32 * 2 = 64, so only the decoder itself can
  // refuse it.
  const struct {
    const char* name;
    Bytes in;
  } cases[] = {
      {"empty", {}},
      {"bad length varint", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"length above the cap", {0x80, 0x80, 0x80, 0x81, 0x01}},  // declares 2^28 + 2^21 bytes
      {"truncated body", {0x0A, 0x00}},
      {"length beyond any expansion", {0xE8, 0x07, 0x00}},  // 1000 bytes from a 3-byte block
      {"bad copy offset", {0x04, 0x05, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out{1, 2, 3};
    const Status s = decompress_block(c.in, out);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind(), ErrorKind::SnapDecompress);
    EXPECT_FALSE(s.error().text().empty());
  }
}

}  // namespace
}  // namespace tessel::stream
