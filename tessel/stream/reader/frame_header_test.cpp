/*
 * Table-driven checks of the stamp recognition and of the span form of the header reader, covering
 * whole, oversized and cut-off input.
 */
#include "tessel/stream/reader/frame_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(DemoStamp, TellsTheTwoEnginesFromAnythingElse) {
  // Stamps with embedded zeros are built with an explicit length, since a plain C string would
  // stop at the first zero and lose the byte under test.
  const struct {
    const char* name;
    Bytes bytes;
    DemoStamp stamp;
  } cases[] = {
      {"source 2", text(std::string("PBDEMS2\0\x10\0\0\0", 12)), DemoStamp::Source2},
      {"older engine", text(std::string("HL2DEMO\0", 8)), DemoStamp::Source1},
      {"one byte off", text(std::string("PBDEMS1\0", 8)), DemoStamp::Unknown},
      {"no terminating zero", text("PBDEMS2x"), DemoStamp::Unknown},
      {"shorter than a stamp", text("PBDEMS2"), DemoStamp::Unknown},
      {"empty", {}, DemoStamp::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(demo_stamp(c.bytes), c.stamp) << c.name;
}

TEST(FrameHeader, ThreeVarintsWithTheCompressionBitAndAFifthByteOfFourBits) {
  // In the plain case 0x80 0x01 gives tick 128, and the trailing 0xEE is payload that must stay
  // unread, hence length 4. 0x47 is 0x40 | 7 and 0x55 is 0x40 | 21, so both are compressed. In the
  // five-byte case the size ends at its fifth 0xFF, leaving the 9 unread: 1 + 1 + 5 = 7.
  const struct {
    const char* name;
    Bytes bytes;
    std::optional<FrameHeader> header;
    size_t length;
  } cases[] = {
      {"plain", {7, 0x80, 0x01, 5, 0xEE}, FrameHeader{7, 128, 5, false}, 4},
      {"compressed", {0x47, 1, 0}, FrameHeader{7, 1, 0, true}, 3},
      // The fifth byte's upper bits fall out of the 32 bits; its top bit does not continue.
      {"five-byte size", {1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 9}, FrameHeader{1, 0, 0xFFFFFFFF, false}, 7},
      {"command above the known ones", {0x55, 0, 0}, FrameHeader{21, 0, 0, true}, 3},
      {"cut inside the size", {7, 1, 0x80}, std::nullopt, 3},
      {"cut after the command", {7}, std::nullopt, 1},
      {"empty", {}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects 99, so a call that left length unset would fail.
    size_t length = 99;
    const auto got = read_frame_header(c.bytes, length);
    ASSERT_EQ(got.has_value(), c.header.has_value());
    // Compared before the skip below, so the failing cases check their consumed bytes too.
    EXPECT_EQ(length, c.length);
    if (!got) continue;
    EXPECT_EQ(got->command, c.header->command);
    EXPECT_EQ(got->tick, c.header->tick);
    EXPECT_EQ(got->size, c.header->size);
    EXPECT_EQ(got->compressed, c.header->compressed);
    EXPECT_EQ(got->known_command(), c.header->command <= kMaxDemoCommand);
  }
}

}  // namespace
}  // namespace tessel::stream
