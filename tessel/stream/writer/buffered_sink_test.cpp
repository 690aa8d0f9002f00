/*
 * Puts a recording sink under an 8-byte buffer and checks both the size of the writes that come
 * through and where the bytes end up.
 */
#include "tessel/stream/writer/buffered_sink.h"

#include <gtest/gtest.h>

#include "tessel/stream/writer/memory_sinks.h"

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// Records the size of every write that reaches it.
class RecordingSink final : public ByteSink {
 public:
  Status write_all(std::span<const uint8_t> bytes) override {
    writes.push_back(bytes.size());
    return inner.write_all(bytes);
  }
  Result<uint64_t> seek(SeekOrigin origin, int64_t offset) override { return inner.seek(origin, offset); }
  VectorSink inner;
  std::vector<size_t> writes;
};

TEST(BufferedSink, CoalescesWritesAndDrainsBeforeSeeks) {
  auto recording = std::make_unique<RecordingSink>();
  // Ownership moves into the buffer on the next line; this pointer stays usable because the sink
  // object itself does not move.
  RecordingSink* rec = recording.get();
  BufferedSink sink(std::move(recording), 8);
  // The fourth write fills the buffer exactly, the fifth forces out those 8 bytes, and 4 remain
  // pending.
  for (uint8_t i = 0; i < 6; ++i) ASSERT_TRUE(sink.write_all(Bytes{i, i}).has_value());
  EXPECT_EQ(rec->writes, (std::vector<size_t>{8})) << "four 2-byte writes became one";
  ASSERT_TRUE(sink.write_all(Bytes(20, 0xAB)).has_value());  // bigger than the buffer: passed through
  EXPECT_EQ(rec->writes, (std::vector<size_t>{8, 4, 20}));
  ASSERT_TRUE(sink.write_all(Bytes{7}).has_value());
  EXPECT_EQ(*sink.seek(SeekOrigin::Start, 0), 0u);
  EXPECT_EQ(rec->writes.back(), 1u) << "pending bytes go out before the seek";
  ASSERT_TRUE(sink.write_all(Bytes{0xEE}).has_value());
  auto inner = sink.into_inner();
  ASSERT_TRUE(inner.has_value());
  const Bytes& out = rec->inner.bytes();
  // 12 + 20 + 1 bytes; the 0xEE overwrites offset 0 when into_inner() drains.
  ASSERT_EQ(out.size(), 33u);
  EXPECT_EQ(out[0], 0xEE);
  EXPECT_EQ(out[32], 7);
}

}  // namespace
}  // namespace tessel::stream
