// frame_spans agrees with the project's frame reader on a builder demo, and on a cut demo
// lists exactly the frames that are complete.
#include "tests/support/demo_builder/frame_layout.h"

#include <gtest/gtest.h>

#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/reader/seekable_reader.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace vantora::testing {
namespace {

// Checks the spans against two independent sources, the builder's own frame count and the
// project's reader, and then against demos cut at known places.
TEST(FrameLayout, MatchesTheFrameReaderAndStopsAtACut) {
  auto built = build_demo(schema_zoo());
  ASSERT_TRUE(built.has_value());
  const std::vector<uint8_t>& bytes = built->bytes;
  const auto spans = frame_spans(bytes);
  ASSERT_EQ(spans.size(), built->truth.frames);
  // The last frame ends with the demo, so the walk did not stop early.
  EXPECT_EQ(spans.back().end(), bytes.size());

  auto reader = tessel::stream::SeekableReader::create(std::make_unique<tessel::stream::MemorySource>(bytes));
  ASSERT_TRUE(reader.has_value());
  // The reader has to start at byte 16, where frame_spans starts, for the two to run in step.
  ASSERT_TRUE(reader->seek(16).has_value());
  tessel::stream::DemoFrame frame;
  for (const FrameSpan& span : spans) {
    auto more = reader->read_next_raw_frame(frame);
    ASSERT_TRUE(more.has_value() && *more);
    EXPECT_EQ(reader->last_frame_offset(), span.offset);
    EXPECT_EQ(frame.command, span.command);
    EXPECT_EQ(frame.tick, span.tick);
    EXPECT_EQ(frame.compressed, span.compressed);
    // The raw frame is not decompressed, so its payload has the stored size.
    EXPECT_EQ(frame.payload.size(), span.payload_size);
  }

  struct Cut {
    const char* name;
    uint64_t length;
    size_t frames;
  };
  // The cuts are placed around the third frame: one byte into its header or halfway through its
  // payload leaves 2 complete frames, its exact end leaves 3.
  const FrameSpan& third = spans[2];
  const Cut cuts[] = {{"inside a header", third.offset + 1, 2},
                      {"inside a payload", third.payload_offset + third.payload_size / 2, 2},
                      {"at a frame boundary", third.end(), 3},
                      {"header only", 16, 0}};
  for (const Cut& c : cuts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frame_spans(std::span<const uint8_t>(bytes.data(), c.length)).size(), c.frames);
  }
}

}  // namespace
}  // namespace vantora::testing
