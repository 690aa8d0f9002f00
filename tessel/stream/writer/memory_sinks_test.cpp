/*
 * Checks the in-memory sinks: stored contents for VectorSink, and position arithmetic up to the
 * 64-bit limit for the two that keep no data.
 */
#include "tessel/stream/writer/memory_sinks.h"

#include <gtest/gtest.h>

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(VectorSink, OverwritesExtendsAndFillsGaps) {
  VectorSink s;
  ASSERT_TRUE(s.write_all(Bytes{1, 2, 3, 4}).has_value());
  EXPECT_EQ(*s.seek(SeekOrigin::Start, 1), 1u);
  ASSERT_TRUE(s.write_all(Bytes{9}).has_value());
  // Two past the end of 4 bytes is 6; the gap at offsets 4 and 5 is filled by the next write.
  EXPECT_EQ(*s.seek(SeekOrigin::End, 2), 6u);
  ASSERT_TRUE(s.write_all(Bytes{7}).has_value());
  EXPECT_EQ(s.bytes(), (Bytes{1, 9, 3, 4, 0, 0, 7}));
  // The position was 7 after that write, so three back is 4.
  EXPECT_EQ(*s.seek(SeekOrigin::Current, -3), 4u);
  EXPECT_FALSE(s.seek(SeekOrigin::Start, -1).has_value());
  EXPECT_EQ(s.position(), 4u) << "a failed seek leaves the position";
}

// CountingSink and NullSeekWriter track positions the same way; only the "end" differs in name.
TEST(CountingAndNullSinks, PositionsSaturateAndSeeksAreChecked) {
  CountingSink counting;
  NullSeekWriter null;
  // One sequence runs through the base class for both sinks, so they must agree at each step.
  for (ByteSink* sink : {static_cast<ByteSink*>(&counting), static_cast<ByteSink*>(&null)}) {
    ASSERT_TRUE(sink->write_all(Bytes(100)).has_value());
    EXPECT_EQ(*sink->seek(SeekOrigin::Start, 8), 8u);
    ASSERT_TRUE(sink->write_all(Bytes(4)).has_value());
    EXPECT_EQ(*sink->seek(SeekOrigin::End, 0), 100u);
    EXPECT_EQ(*sink->seek(SeekOrigin::Current, -10), 90u);
    // From 90, going back 91 would land at -1.
    auto below = sink->seek(SeekOrigin::Current, -91);
    ASSERT_FALSE(below.has_value());
    EXPECT_EQ(below.error().display(), "IO error: invalid seek");
    EXPECT_EQ(*sink->seek(SeekOrigin::Start, INT64_MAX), static_cast<uint64_t>(INT64_MAX));
    // This is 2^64 - 2, one below the largest value, so a further 2 is refused, while the 10-byte
    // write after it stops at the limit.
    EXPECT_EQ(*sink->seek(SeekOrigin::Current, INT64_MAX), 2 * static_cast<uint64_t>(INT64_MAX));
    EXPECT_FALSE(sink->seek(SeekOrigin::Current, 2).has_value()) << "past the largest u64";
    ASSERT_TRUE(sink->write_all(Bytes(10)).has_value());
  }
  EXPECT_EQ(counting.position(), UINT64_MAX) << "saturates";
  EXPECT_EQ(counting.high_water(), UINT64_MAX);
  EXPECT_EQ(null.length(), UINT64_MAX);
}

}  // namespace
}  // namespace tessel::stream
