/*
 * Checks the writers against fixed LEB128 bytes on both sides of the length boundaries, then reads
 * each vector back through SliceReader.
 */
#include "tessel/stream/writer/var_int.h"

#include <gtest/gtest.h>

#include "tessel/stream/reader/slice_reader.h"

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(VarInt, ByteVectorsAndReadBack) {
  // 300 & 0x7F is 0x2C, with the continuation bit 0xAC; 300 >> 7 leaves 0x02.
  const struct {
    uint64_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x80, 0x01}},
      {300, {0xAC, 0x02}},
      {4294967295u, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
      {UINT64_MAX, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(write_var_u64_to_vec(c.value), c.bytes);
    EXPECT_EQ(write_var_u32_to_vec(c.value), c.bytes) << "the u32 writer takes its value as 64 bits";
    // The existing byte must survive, since the buffer writers append.
    Bytes appended{0xEE};
    write_var_u32_to_buf(appended, c.value);
    EXPECT_EQ(appended.size(), c.bytes.size() + 1);
    EXPECT_EQ(appended[0], 0xEE);
    SliceReader r(c.bytes);
    EXPECT_EQ(r.read_var_u64(), c.value);
  }
  // Pins the up-front reserve.
  EXPECT_GE(write_var_u32_to_vec(1).capacity(), 10u);
}

}  // namespace
}  // namespace tessel::stream
