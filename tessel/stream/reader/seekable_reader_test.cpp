/*
 * These tests run the reader over byte vectors assembled in memory, over a source that fails on
 * demand, and over recordings on disk. demo_header and add_frame build the input, and memory and
 * make_reader wrap it with a chosen read size and a known or unknown total size. Tests whose data
 * starts with a file header seek to offset 16 or read 16 bytes first, because the reader does not
 * parse that header itself. The others start directly with a frame or raw bytes.
 */
#include "tessel/stream/reader/seekable_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/var_int.h"
#include "tests/support/recordings_dir.h"

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// Everything after the magic stays zero, and the first frame added lands at offset 16.
Bytes demo_header() {
  Bytes d(kDemoHeaderSize, 0);
  std::memcpy(d.data(), kDemoMagic, sizeof kDemoMagic);
  return d;
}

// The word is written as given, so a test can store an invalid command. The payload is not
// compressed here, so a caller that sets the compression bit must pass packed bytes.
void add_frame(Bytes& d, uint32_t word, uint32_t tick, const Bytes& payload) {
  write_var_u32_to_buf(d, word);
  write_var_u32_to_buf(d, tick);
  write_var_u32_to_buf(d, payload.size());
  d.insert(d.end(), payload.begin(), payload.end());
}

std::unique_ptr<ByteSource> memory(const Bytes& d, size_t max_read = SIZE_MAX, bool report_size = true) {
  return std::make_unique<MemorySource>(d, max_read, report_size);
}

SeekableReader make_reader(const Bytes& d, size_t max_read = SIZE_MAX, bool report_size = true) {
  auto r = SeekableReader::create(memory(d, max_read, report_size));
  EXPECT_TRUE(r.has_value());
  return std::move(r).value();
}

// Fails every read after `good_bytes` bytes were delivered; optionally fails seeks.
class FailingSource final : public ByteSource {
 public:
  FailingSource(const Bytes& d, size_t good_bytes, bool fail_seek = false)
      : inner_(d), good_(good_bytes), fail_seek_(fail_seek) {}
  // Each request is cut to the remaining budget, so the failure comes exactly after good_ bytes.
  // With a budget of 70000, a first read of 65536 leaves 4464 for the next. A seek does not
  // restore the budget.
  Result<size_t> read(std::span<uint8_t> out) override {
    if (delivered_ >= good_) return ParserError::io("simulated read failure");
    VANTORA_ASSIGN_OR_RETURN(const size_t n, inner_.read(out.first(std::min(out.size(), good_ - delivered_))));
    delivered_ += n;
    return n;
  }
  Status seek(uint64_t offset) override {
    if (fail_seek_) return ParserError::io("simulated seek failure");
    return inner_.seek(offset);
  }
  // The full size is still reported, so a payload passes the reader's size check and the failure
  // shows up as a read error, not as truncation.
  std::optional<uint64_t> size() const override { return inner_.size(); }

 private:
  MemorySource inner_;
  size_t good_;
  size_t delivered_ = 0;
  bool fail_seek_;
};

TEST(SeekableReader, ReadsFramesAndEndsExactlyAtTheEnd) {
  Bytes d = demo_header();
  // This tick needs the longest var-int, five bytes, which makes the frame 1 + 5 + 1 + 3 = 10
  // bytes long.
  add_frame(d, 7, 4294967295u, {0xAA, 0xBB, 0xCC});
  Bytes big(150000);  // more than two windows: read past the window, or grown as bytes arrive
  // The pattern repeats only every 256 bytes, so most misplaced or reordered chunks would show in
  // the comparison.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 13);
  add_frame(d, 8, 11, big);
  // A frame with an empty payload must still count as a frame and not as the end of the input.
  add_frame(d, 0, 12, {});
  // Every source shape must give the same frames: whole reads, short reads, unknown size.
  for (const auto& [max_read, sized] :
       {std::pair{SIZE_MAX, true}, {1, true}, {1000, true}, {3, false}, {SIZE_MAX, false}}) {
    SCOPED_TRACE(max_read);
    SeekableReader r = make_reader(d, max_read, sized);
    ASSERT_TRUE(r.seek(16).has_value());
    auto f1 = r.read_next_message();
    ASSERT_TRUE(f1.has_value());
    ASSERT_TRUE(f1->has_value());
    EXPECT_EQ((*f1)->command, 7u);
    EXPECT_EQ((*f1)->tick, 4294967295u);
    EXPECT_EQ((*f1)->payload, (Bytes{0xAA, 0xBB, 0xCC}));
    EXPECT_FALSE((*f1)->compressed);
    EXPECT_EQ(r.last_frame_offset(), 16u);
    // The second frame goes through the overload that fills a caller's frame, so both forms are
    // mixed on one reader.
    DemoFrame large;
    ASSERT_TRUE(*r.read_next_message(large));
    EXPECT_EQ(large.command, 8u);
    EXPECT_EQ(large.payload, big);
    auto f2 = r.read_next_message();
    ASSERT_TRUE(f2.has_value() && f2->has_value());
    EXPECT_EQ((*f2)->command, 0u);
    EXPECT_EQ((*f2)->tick, 12u);
    EXPECT_TRUE((*f2)->payload.empty());
    // The outer result holds a value and the inner optional is empty, which is how a normal end
    // differs from an error.
    auto end = r.read_next_message();
    ASSERT_TRUE(end.has_value());
    EXPECT_FALSE(end->has_value());
    EXPECT_TRUE(r.at_end());
    // Equality shows that no byte is left in the accumulator, since position() subtracts those.
    EXPECT_EQ(r.position(), d.size());
  }
}

TEST(SeekableReader, CommandRangeAndCompression) {
  const Bytes text(200, 'z');
  Bytes packed;
  compress_block(text, packed);
  struct Case {
    const char* name;
    uint32_t word;
    Bytes payload;
    std::optional<ErrorKind> error;
    int64_t error_value;
  };
  // The compression bit is 0x40, so 0x54 is command 20, 0x53 is command 19 and 0x47 is command 7,
  // each with the bit set. For command 20 the one-byte payload does not matter, because the
  // command is refused before any payload is read.
  const Case cases[] = {
      {"command 20", 20, {1}, ErrorKind::UnknownEnumValue, 20},
      {"20 with the compression bit", 0x54, {1}, ErrorKind::UnknownEnumValue, 20},
      {"command 19 compressed", 0x53, packed, std::nullopt, 0},
      {"corrupt snappy", 0x47, {0x05, 0xFF, 0xFF}, ErrorKind::SnapDecompress, 0},
      // Declared length 2^32-1 (var-int FF FF FF FF 0F): refused before allocating it.
      {"forged uncompressed length", 0x47, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}, ErrorKind::SnapDecompress, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes d;
    add_frame(d, c.word, 5, c.payload);
    // There is no file header in this data, so the frame starts at offset 0 and no seek is needed.
    SeekableReader r = make_reader(d);
    DemoFrame frame;
    auto got = r.read_next_message(frame);
    if (c.error) {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().kind(), *c.error);
      if (*c.error == ErrorKind::UnknownEnumValue) {
        EXPECT_EQ(got.error().display(), "unknown enumeration value " + std::to_string(c.error_value));
      }
    } else {
      ASSERT_TRUE(got.has_value() && *got);
      // The stored word was 0x53, so this also checks that the compression bit was taken off the
      // command.
      EXPECT_EQ(frame.command, 19u);
      // The flag still reports the stored form although the payload has been unpacked.
      EXPECT_TRUE(frame.compressed);
      EXPECT_EQ(frame.payload, text);
    }
  }
}

TEST(SeekableReader, RawFramesKeepTheStoredPayload) {
  const Bytes text(100, 'q');
  Bytes packed;
  compress_block(text, packed);
  Bytes d;
  add_frame(d, 7 | kCompressedFlag, 3, packed);
  SeekableReader r = make_reader(d);
  DemoFrame frame;
  ASSERT_TRUE(*r.read_next_raw_frame(frame));
  EXPECT_TRUE(frame.compressed);
  // Comparing with the packed bytes proves that the raw read skips decompression, even though the
  // flag is set.
  EXPECT_EQ(frame.payload, packed);
}

TEST(SeekableReader, TruncatedFramesAreErrors) {
  Bytes whole;
  // The frame takes 9 bytes: command 07, tick AC 02, size 05 and five payload bytes. Keeping 1
  // leaves no tick, keeping 2 leaves a tick whose first byte announces another, and keeping 6
  // leaves two of the five payload bytes.
  add_frame(whole, 7, 300, {1, 2, 3, 4, 5});
  // Cut inside the header (after 1 and 2 bytes) and inside the payload.
  const struct {
    const char* name;
    size_t keep;
    const char* text;
  } cases[] = {
      {"inside the command", 1, "IO error: unexpected end of file inside frame header"},
      {"inside the tick", 2, "IO error: unexpected end of file inside frame header"},
      {"inside the payload", 6, "IO error: unexpected end of file inside frame payload"},
  };
  for (const auto& c : cases) {
    // A sized source is refused up front because 5 exceeds the 2 bytes left, while an unsized one
    // fails when a read returns 0. Both must give the same message.
    for (bool sized : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (sized ? " sized" : " unsized"));
      const Bytes d(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(c.keep));
      SeekableReader r = make_reader(d, 2, sized);
      auto got = r.read_next_message();
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().kind(), ErrorKind::IoError);
      EXPECT_EQ(got.error().display(), c.text);
    }
  }
}

TEST(SeekableReader, HugeDeclaredSizeIsRefusedWithoutAllocating) {
  Bytes d;
  write_var_u32_to_buf(d, 7);
  write_var_u32_to_buf(d, 1);
  write_var_u32_to_buf(d, 0xFFFFFFF0u);  // ~4 GiB claimed, a few bytes present
  d.insert(d.end(), {1, 2, 3});
  // With a known size the claim is compared with the 3 bytes left. With an unknown size the reader
  // reserves at most 1 MiB and then runs into the end of the data.
  for (bool sized : {true, false}) {
    SeekableReader r = make_reader(d, SIZE_MAX, sized);
    auto got = r.read_next_message();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), ErrorKind::IoError);
  }
}

TEST(SeekableReader, SourceErrorsAreIoErrors) {
  Bytes d = demo_header();
  // Each frame takes 3004 bytes, since a size of 3000 needs a two-byte var-int. The data is
  // therefore 16 + 50 * 3004 = 150216 bytes, well past the 70000 that are delivered below.
  for (int i = 0; i < 50; ++i) add_frame(d, 7, static_cast<uint32_t>(i), Bytes(3000, static_cast<uint8_t>(i)));
  // The first read fails: creation fails.
  auto none = SeekableReader::create(std::make_unique<FailingSource>(d, 0));
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().display(), "IO error: simulated read failure");

  // A read fails in the middle of the walk: the walk ends with that error, not with "absent".
  auto r2 = SeekableReader::create(std::make_unique<FailingSource>(d, 70000));
  ASSERT_TRUE(r2.has_value());
  // The seek drops the window and reads again from the same budget. If creation took 65536 bytes,
  // only 4464 remain, enough for the first frame and part of the second.
  ASSERT_TRUE(r2->seek(16).has_value());
  DemoFrame frame;
  size_t frames = 0;
  Status status = ok();
  while (true) {
    auto got = r2->read_next_message(frame);
    if (!got) {
      status = std::move(got).error();
      break;
    }
    if (!*got) break;
    ++frames;
  }
  // The status changes only in the error branch, so this fails if the walk ended through the
  // normal end of input.
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().kind(), ErrorKind::IoError) << status.error().display() << " after " << frames;
  EXPECT_LT(frames, 50u);

  // A failing seek is reported and leaves the reader where it was.
  auto r3 = SeekableReader::create(std::make_unique<FailingSource>(d, SIZE_MAX, true));
  ASSERT_TRUE(r3.has_value());
  const uint64_t before = r3->position();
  auto seeked = r3->seek(16);
  ASSERT_FALSE(seeked.has_value());
  EXPECT_EQ(seeked.error().kind(), ErrorKind::IoError);
  // The position is unchanged because the reader asks the source to seek before it resets its own
  // state.
  EXPECT_EQ(r3->position(), before);
}

TEST(SeekableReader, RefillKeepsTheWindowHalfFull) {
  Bytes d(3 * SeekableReader::kBufferSize);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i);
  SeekableReader r = make_reader(d);
  // After creation the accumulator took 8 bytes: cursor is far below fill/2.
  auto nothing = r.refill_internal_buffer();
  ASSERT_TRUE(nothing.has_value());
  EXPECT_EQ(*nothing, 0u);
  // Consume up to the half: the unread tail moves to the front and one read fills behind it.
  std::vector<uint8_t> sink(SeekableReader::kBufferSize / 2 - 8);  // +8 more go to the accumulator
  ASSERT_EQ(*r.read_up_to(sink), sink.size());
  auto moved = r.refill_internal_buffer();
  ASSERT_TRUE(moved.has_value());
  // The upper 32768 bytes were kept, so just as many are free behind them.
  EXPECT_EQ(*moved, SeekableReader::kBufferSize / 2);
  // Bytes still come out in order.
  std::array<uint8_t, 4> next{};
  const uint64_t at = r.position();
  ASSERT_EQ(*r.read_up_to(next), 4u);
  // Each data byte equals its offset modulo 256, so position() predicts the values. Here it is
  // 32760, which gives 248, 249, 250 and 251.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(next[i], static_cast<uint8_t>(at + i));
}

TEST(SeekableReader, SeekBackToTheFirstFrame) {
  Bytes d = demo_header();
  add_frame(d, 1, 0, {9});
  add_frame(d, 2, 0, Bytes(70000, 7));  // larger than the window
  add_frame(d, 0, 1, {});
  SeekableReader r = make_reader(d);
  ASSERT_TRUE(r.seek(16).has_value());
  DemoFrame f;
  while (*r.read_next_message(f)) {
  }
  // The reader is at the end of the input here, so this seek must replace the used-up window and
  // accumulator.
  ASSERT_TRUE(r.seek(16).has_value());
  ASSERT_TRUE(*r.read_next_message(f));
  EXPECT_EQ(f.command, 1u);
  // The same frame object is reused after larger payloads, so this also checks that no old bytes
  // remain.
  EXPECT_EQ(f.payload, Bytes{9});
  ASSERT_TRUE(*r.read_next_message(f));
  EXPECT_EQ(f.payload.size(), 70000u);
  std::array<uint8_t, 8> magic{};
  // This seek starts in the middle of the walk, with unread bytes still buffered that must not
  // appear in the result.
  ASSERT_TRUE(r.seek(0).has_value());
  ASSERT_EQ(*r.read_up_to(magic), 8u);
  EXPECT_EQ(std::memcmp(magic.data(), kDemoMagic, 8), 0);
}

TEST(SeekableReader, VarU32AtTheEndSetsTheFlag) {
  // The first number takes five FF bytes, and the fifth one's continuation bit does not pull in a
  // sixth. Then 01 reads as 1, and the final 80 announces a byte that does not exist, giving 0 and
  // the flag.
  const Bytes d{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x80};
  SeekableReader r = make_reader(d);
  EXPECT_EQ(r.read_var_u32(), 4294967295u);
  EXPECT_EQ(r.position(), 5u);
  EXPECT_EQ(r.read_var_u32(), 1u);
  EXPECT_FALSE(r.overflowed());
  EXPECT_EQ(r.read_var_u32(), 0u);
  EXPECT_TRUE(r.overflowed());
}

// Every real recording walks to its end through the file source. The counts come from an
// independent byte-level walk of the files.
TEST(SeekableReader, RealRecordingsWalkToTheEnd) {
  const struct {
    const char* file;
    size_t frames;
    size_t packets;
    size_t compressed;
  } demos[] = {
      {"14090.dem", 607, 552, 498},
      {"14132.dem", 154, 125, 20},
      {"14150_ag2.dem", 173, 154, 161},
  };
  for (const auto& demo : demos) {
    const std::string path = vantora::testing::recordings_dir() + "/" + demo.file;
    // The skip leaves the whole test, so one absent recording also ends the checks of those listed
    // after it.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "recordings not present: " << path;
    SCOPED_TRACE(demo.file);
    auto opened = SeekableReader::open_file(path);
    ASSERT_TRUE(opened.has_value()) << opened.error().display();
    SeekableReader& r = *opened;
    std::array<uint8_t, 16> header{};
    // Reading the header moves the position to 16, where the frame walk starts without a seek.
    ASSERT_EQ(*r.read_up_to(header), 16u);
    ASSERT_EQ(std::memcmp(header.data(), kDemoMagic, 8), 0);
    uint32_t file_info_offset, spawn_groups_offset;
    // The header stores two 32-bit frame offsets at bytes 8 and 12. They are compared with
    // last_frame_offset() during the walk.
    std::memcpy(&file_info_offset, header.data() + 8, 4);
    std::memcpy(&spawn_groups_offset, header.data() + 12, 4);

    std::map<uint32_t, size_t> by_command;
    size_t frames = 0, compressed = 0;
    uint32_t last_tick = 0;
    DemoFrame frame;
    while (true) {
      auto got = r.read_next_message(frame);
      ASSERT_TRUE(got.has_value()) << got.error().display();
      if (!*got) break;
      ++frames;
      ASSERT_LE(frame.command, kMaxDemoCommand);
      ++by_command[frame.command];
      compressed += frame.compressed;
      // This tick value is left out of the order check. Storing it in last_tick would make every
      // later smaller tick fail.
      if (frame.tick != 0xFFFFFFFFu) {
        EXPECT_GE(frame.tick, last_tick) << "frame " << frames;
        last_tick = frame.tick;
      }
      if (r.last_frame_offset() == file_info_offset) {
        EXPECT_EQ(frame.command, kDemFileInfo);
      }
      if (r.last_frame_offset() == spawn_groups_offset) {
        EXPECT_EQ(frame.command, kDemSpawnGroups);
      }
      if (frame.command == kDemPacket || frame.command == kDemSignonPacket) {
        EXPECT_FALSE(frame.payload.empty());
      }
    }
    EXPECT_EQ(frames, demo.frames);
    EXPECT_EQ(by_command[kDemPacket], demo.packets);
    EXPECT_EQ(compressed, demo.compressed);
    EXPECT_EQ(by_command[kDemSignonPacket], 10u);
    for (uint32_t once : {kDemStop, kDemFileHeader, kDemFileInfo, kDemSyncTick, kDemSendTables, kDemClassInfo,
                          kDemStringTables, kDemFullPacket, kDemSpawnGroups}) {
      // Indexing the map creates a zero entry for a command that was not seen, so an absent
      // command fails here as 0 against 1.
      EXPECT_EQ(by_command[once], 1u) << "command " << once;
    }
    // The walk must use up the file to its last byte, with nothing left behind the final frame.
    EXPECT_EQ(r.position(), std::filesystem::file_size(path));
  }
}

}  // namespace
}  // namespace tessel::stream
