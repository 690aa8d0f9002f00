/*
 * Checks the frame writer by exact bytes, by reading compressed frames back through
 * SeekableReader, and by making the sink fail at a chosen call. A frame reaches the sink as two
 * write calls, header then payload, and the failure test relies on that split.
 */
#include "tessel/stream/writer/message_writer.h"

#include <gtest/gtest.h>

#include "tessel/stream/reader/seekable_reader.h"
#include "tessel/stream/writer/memory_sinks.h"

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// Accepts `budget` write calls, then fails.
class FlakySink final : public ByteSink {
 public:
  // The budget counts calls, not bytes: 0 fails on the header, 1 lets the header through and fails
  // on the payload.
  explicit FlakySink(int budget) : budget_(budget) {}
  Status write_all(std::span<const uint8_t> bytes) override {
    if (budget_-- <= 0) return ParserError::io("disk full");
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return ok();
  }
  Result<uint64_t> seek(SeekOrigin, int64_t) override { return uint64_t{0}; }
  Bytes bytes_;

 private:
  int budget_;
};

TEST(MessageWriter, FrameBytes) {
  VectorSink sink;
  MessageWriter writer(sink);
  auto n = writer.write_message_with_compression(7, 4294967295u, Bytes{0xAA, 0xBB, 0xCC}, false);
  ASSERT_TRUE(n.has_value());
  // Seven header bytes (1 for the command, 5 for the largest tick, 1 for the size) plus three of
  // payload.
  EXPECT_EQ(*n, 10u);
  EXPECT_EQ(sink.bytes(), (Bytes{0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x03, 0xAA, 0xBB, 0xCC}));

  VectorSink empty;
  MessageWriter w2(empty);
  // Zero still takes one var-int byte, so an empty frame is three bytes long.
  EXPECT_EQ(*w2.write_message_with_compression(5, 0, {}, false), 3u);
  EXPECT_EQ(empty.bytes(), (Bytes{0x05, 0x00, 0x00}));
}

TEST(MessageWriter, CompressedFramesReadBack) {
  VectorSink sink;
  MessageWriter writer(sink);
  const Bytes text(1000, 'x');
  const Bytes tiny{1};
  ASSERT_TRUE(writer.write_message_with_compression(7, 10, text, true).has_value());
  ASSERT_TRUE(writer.write_message_with_compression(6, 11, tiny, true).has_value());  // flag even if longer
  ASSERT_TRUE(writer.write_message_with_compression(0, 12, tiny, false).has_value());
  // The long run of one letter compresses well enough for all three frames together to stay below
  // its plain size.
  EXPECT_LT(sink.bytes().size(), text.size());

  auto reader = SeekableReader::create(std::make_unique<MemorySource>(sink.bytes()));
  ASSERT_TRUE(reader.has_value());
  DemoFrame f;
  ASSERT_TRUE(*reader->read_next_message(f));
  // The stream holds 7 | 0x40 = 0x47; the reader removes the flag from the command and reports it
  // in compressed.
  EXPECT_EQ(f.command, 7u);
  EXPECT_TRUE(f.compressed);
  EXPECT_EQ(f.payload, text);
  ASSERT_TRUE(*reader->read_next_message(f));
  EXPECT_EQ(f.command, 6u);
  EXPECT_TRUE(f.compressed);
  EXPECT_EQ(f.payload, tiny);
  ASSERT_TRUE(*reader->read_next_message(f));
  EXPECT_FALSE(f.compressed);
  // After the last frame the reader returns false as a value, not an error.
  EXPECT_FALSE(*reader->read_next_message(f));
}

TEST(MessageWriter, SinkErrorsPassUnchanged) {
  FlakySink none(0);
  std::vector<uint8_t> scratch;
  auto failed = write_message_with_compression(none, 7, 1, Bytes{1, 2}, false, scratch);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().display(), "IO error: disk full");
  EXPECT_TRUE(none.bytes_.empty());

  FlakySink header_only(1);
  auto half = write_message_with_compression(header_only, 7, 1, Bytes{1, 2}, false, scratch);
  ASSERT_FALSE(half.has_value());
  // Command 7, tick 1 and size 2, with none of the payload.
  EXPECT_EQ(header_only.bytes_, (Bytes{7, 1, 2})) << "the header stays in the sink";
}

}  // namespace
}  // namespace tessel::stream
