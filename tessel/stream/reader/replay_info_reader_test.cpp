/*
 * Builds small demos in memory, damages them in different ways and checks the decoded message or
 * the error kind. A last test reads real recordings when they are present.
 */
#include "tessel/stream/reader/replay_info_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/stream/writer/var_int.h"
#include "tests/support/recordings_dir.h"

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// These values are what the success test expects back after decoding.
Bytes file_info_payload() {
  proto::CDemoFileInfo info;
  info.playback_time = 8.9f;
  info.playback_ticks = 572;
  info.playback_frames = 551;
  return proto::encode(info);
}

// Header, a filler frame, then the file-info frame; the header points at it.
Bytes demo_with_file_info(const Bytes& payload, uint32_t word) {
  // The 16 header bytes start as zeros; the magic is copied in now and the offset is patched in
  // once it is known.
  Bytes d(kDemoHeaderSize, 0);
  std::memcpy(d.data(), kDemoMagic, sizeof kDemoMagic);
  // The filler has command 1, tick 0 and size 2: three header bytes and two of payload. The
  // file-info frame therefore starts at 16 + 3 + 2 = 21, and a reader that ignored the offset and
  // took the first frame would find command 1 instead.
  write_var_u32_to_buf(d, 1);
  write_var_u32_to_buf(d, 0);
  write_var_u32_to_buf(d, 2);
  d.insert(d.end(), {0xAB, 0xCD});
  const uint32_t offset = static_cast<uint32_t>(d.size());
  std::memcpy(d.data() + 8, &offset, 4);
  // Command word, tick and payload size, in the order the frame header is read.
  write_var_u32_to_buf(d, word);
  write_var_u32_to_buf(d, 572);
  write_var_u32_to_buf(d, payload.size());
  d.insert(d.end(), payload.begin(), payload.end());
  return d;
}

TEST(ReadReplayInfo, DecodesPlainAndCompressedFrames) {
  Bytes packed;
  compress_block(file_info_payload(), packed);
  // The same message is stored twice: plain under word 2, and Snappy-packed under 2 | 0x40 = 66.
  // Both must decode to the same fields.
  for (const auto& [payload, word] : {std::pair{file_info_payload(), 2u}, {packed, 2u | kCompressedFlag}}) {
    SCOPED_TRACE(word);
    const Bytes demo = demo_with_file_info(payload, word);
    auto got = read_replay_info(demo);
    ASSERT_TRUE(got.has_value()) << got.error().display();
    // ReplayInfo cannot be copied, so it is moved out of the Result, and the fields are checked
    // after that move.
    ReplayInfo moved = std::move(got).value();
    EXPECT_EQ(moved.info.playback_ticks, 572);
    EXPECT_EQ(moved.info.playback_frames, 551);
    EXPECT_FLOAT_EQ(*moved.info.playback_time, 8.9f);
  }
}

TEST(ReadReplayInfo, Failures) {
  const Bytes good = demo_with_file_info(file_info_payload(), 2);
  // The offset of the file-info frame, needed below to cut the demo inside that frame's header.
  uint32_t offset;
  std::memcpy(&offset, good.data() + 8, 4);
  // Returns a copy with just the offset field changed, so the frames themselves stay valid.
  auto with_offset = [&](uint32_t at) {
    Bytes d = good;
    std::memcpy(d.data() + 8, &at, 4);
    return d;
  };
  // Cutting two bytes leaves the payload shorter than its declared size. Cutting at offset + 1
  // keeps the command byte alone, so the data ends before the tick. Command 20 is the first above
  // kMaxDemoCommand.
  const struct {
    const char* name;
    Bytes demo;
    ErrorKind kind;
  } cases[] = {
      {"offset at the end", with_offset(static_cast<uint32_t>(good.size())), ErrorKind::ReplayEncodingError},
      {"offset far past the end", with_offset(0xFFFFFFF0u), ErrorKind::ReplayEncodingError},
      {"payload cut short", Bytes(good.begin(), good.end() - 2), ErrorKind::IoError},
      {"header cut short", Bytes(good.begin(), good.begin() + offset + 1), ErrorKind::IoError},
      {"command 20", demo_with_file_info(file_info_payload(), 20), ErrorKind::UnknownEnumValue},
      {"corrupt snappy", demo_with_file_info({0x09, 0x00}, 2 | kCompressedFlag), ErrorKind::SnapDecompress},
      {"not a message", demo_with_file_info({0x0F}, 2), ErrorKind::ProtobufDecode},
      {"shorter than a header", Bytes(kDemoMagic, kDemoMagic + 8), ErrorKind::ReplayEncodingError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = read_replay_info(c.demo);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind(), c.kind) << got.error().display();
  }
  // Relies on the offset case staying first in the table.
  EXPECT_EQ(read_replay_info(cases[0].demo).error().display(), "Wrong CDemoFileInfo offset");
}

TEST(ReadReplayInfo, RealRecordings) {
  for (const char* file : {"14090.dem", "14132.dem", "14150_ag2.dem"}) {
    const std::string path = vantora::testing::recordings_dir() + "/" + file;
    // The skip returns from the test, so one absent file also leaves out the recordings after it.
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "recordings not present";
    SCOPED_TRACE(file);
    std::ifstream in(path, std::ios::binary);
    const Bytes demo((std::istreambuf_iterator<char>(in)), {});
    auto got = read_replay_info(demo);
    ASSERT_TRUE(got.has_value()) << got.error().display();
    ASSERT_TRUE(got->info.playback_ticks.has_value());
    // Lower bounds suffice here, as one check serves recordings of different lengths.
    EXPECT_GT(*got->info.playback_ticks, 100);
    ASSERT_TRUE(got->info.playback_time.has_value());
    EXPECT_GT(*got->info.playback_time, 1.0f);
  }
}

}  // namespace
}  // namespace tessel::stream
