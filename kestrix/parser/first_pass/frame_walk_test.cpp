// The first pass's frame walk: in pieces on a pool it lists exactly the frames one walk from
// byte 16 lists, whatever the cut, over recordings, builder demos and broken files.
#include "kestrix/parser/first_pass/frame_walk.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kestrix/parser/testing/demo_frames.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/thread_pool.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::first_pass {
namespace {

using tessel::stream::kDemAnimationData, tessel::stream::kDemClassInfo, tessel::stream::kDemConsoleCmd,
    tessel::stream::kDemFullPacket, tessel::stream::kDemPacket;

using kestrix::testing::Frame;

// One pool of four threads, built on first use and shared by the tests.
ThreadPool& pool() {
  static ThreadPool four(4);
  return four;
}

// Throws on failure because ASSERT macros need a function returning void; the test framework
// reports the exception as a failed test.
std::vector<uint8_t> builder_demo() {
  auto demo = vantora::testing::build_demo(vantora::testing::small_match());
  if (!demo.has_value()) throw std::runtime_error(demo.error().display());
  return std::move(demo->bytes);
}

std::vector<uint8_t> long_demo(std::span<const uint8_t> demo) {
  return kestrix::testing::join_frames(kestrix::testing::repeated_packets(kestrix::testing::split_frames(demo), 4'000'000));
}

// Compares what the walk found, leaving out resume_at and the prepared work. A differing start
// ends the comparison at once, since after the first divergence the later frames would only repeat
// the failure. The ASSERTs leave only this helper, so the caller goes on to its next demo.
void expect_same_walk(const FrameWalk& expected, const FrameWalk& actual, const std::string& what) {
  ASSERT_EQ(expected.frames.size(), actual.frames.size()) << what;
  for (size_t i = 0; i < expected.frames.size(); ++i) {
    const WalkedFrame& e = expected.frames[i];
    const WalkedFrame& a = actual.frames[i];
    ASSERT_EQ(e.start, a.start) << what << ", frame " << i;
    EXPECT_EQ(e.ordinal, a.ordinal) << what << ", frame " << i;
    EXPECT_EQ(e.header_length, a.header_length) << what;
    EXPECT_EQ(e.command, a.command) << what;
    EXPECT_EQ(e.size, a.size) << what;
    EXPECT_EQ(e.compressed, a.compressed) << what;
  }
  EXPECT_EQ(expected.frame_count, actual.frame_count) << what;
  EXPECT_EQ(expected.end, actual.end) << what;
  EXPECT_EQ(expected.unknown_command, actual.unknown_command) << what;
  EXPECT_EQ(expected.cut_command, actual.cut_command) << what;
}

// The demos the walk is checked on: as written, and broken in ways a walk must meet.
std::vector<std::pair<std::string, std::vector<uint8_t>>> demos() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> all;
  all.emplace_back("builder", builder_demo());
  for (const std::string& name : kestrix::testing::recording_names())
    if (kestrix::testing::recording_exists(name))
      all.emplace_back(name, kestrix::testing::read_file(kestrix::testing::recording_path(name)));
  // Built from the last entry so far: the last recording present, or the builder demo when there
  // are none. The order of these steps therefore decides what the broken variants below are made
  // from.
  all.emplace_back("long", long_demo(all.back().second));
  // A copy, not a reference, because later emplace_back calls may move the vector's elements.
  const std::vector<uint8_t> base = all.back().second;

  auto frames = kestrix::testing::split_frames(base);
  auto offsets = kestrix::testing::frame_offsets(frames);
  const size_t middle = frames.size() / 2;
  {
    auto bytes = base;
    // The value 53 fits in one varint byte, so the frames before and after keep their offsets; the
    // walk must stop here and never reach the later ones.
    bytes[offsets[middle]] = 0x35;  // command 53
    all.emplace_back("unknown command in the middle", std::move(bytes));
  }
  all.emplace_back("cut inside a payload",
                   std::vector<uint8_t>(base.begin(), base.begin() + static_cast<long>(offsets[middle] + 5)));
  // One byte of the frame remains, fewer than the three the walk wants for a header, so the frame
  // is not even counted.
  all.emplace_back("cut inside a header",
                   std::vector<uint8_t>(base.begin(), base.begin() + static_cast<long>(offsets[middle] + 1)));
  {
    auto bytes = base;
    // Fixed arithmetic gives the same noise on each run. The walk reads on into it, because only
    // the end of the data or an unknown command stops it.
    for (size_t i = 0; i < 200000; ++i) bytes.push_back(static_cast<uint8_t>((i * 2654435761u) >> 13));
    all.emplace_back("noise after the last frame", std::move(bytes));
  }
  {
    // One frame that spans many chunks: its payload is a run of bytes that read as frames.
    std::vector<Frame> edited = frames;
    Frame big;
    big.command = kDemConsoleCmd;
    // Each round adds six bytes, 240,000 in all. A chunk beginning in here can find its run of
    // plausible headers and walk frames that do not exist; the join must discard them, as the true
    // chain steps over the whole payload at once.
    for (int i = 0; i < 40000; ++i) {
      big.payload.push_back(0x07);  // a packet frame of tick 1 and 3 payload bytes, repeated
      big.payload.push_back(0x01);
      big.payload.push_back(0x03);
      big.payload.insert(big.payload.end(), {0x00, 0x00, 0x00});
    }
    edited.insert(edited.begin() + static_cast<long>(middle), big);
    all.emplace_back("frame of look-alike frames", kestrix::testing::join_frames(edited));
  }
  return all;
}

TEST(FrameWalk, OneWalkListsTheFramesAndEndsWhereTheDataSays) {
  const std::vector<uint8_t> base = builder_demo();
  const std::vector<Frame> frames = kestrix::testing::split_frames(base);
  const auto offsets = kestrix::testing::frame_offsets(frames);
  const size_t middle = frames.size() / 2;
  // With no full packet this is frames.size(), which the assertion below rejects. It also makes
  // sure a following frame exists, whose offset the cut further down needs.
  const size_t full = static_cast<size_t>(
      std::find_if(frames.begin(), frames.end(), [](const Frame& f) { return f.command == kDemFullPacket; }) -
      frames.begin());
  ASSERT_LT(full + 1, frames.size()) << "the builder demo has a full packet";

  // Without a pool and with default options the walk is a single piece, so the result does not
  // depend on guessed starts.
  const FrameWalk whole = walk_frames(base, nullptr);
  std::vector<uint64_t> listed;
  // The expected starts come from splitting the demo separately, not from the walk under test.
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].command != kDemPacket && frames[i].command != kDemAnimationData) listed.push_back(offsets[i]);
  ASSERT_EQ(whole.frames.size(), listed.size());
  for (size_t i = 0; i < listed.size(); ++i) EXPECT_EQ(whole.frames[i].start, listed[i]);
  EXPECT_EQ(whole.frame_count, frames.size());
  EXPECT_EQ(whole.end, WalkEnd::EndOfData);
  EXPECT_FALSE(whole.cut_command);

  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    uint64_t frame_count;
    WalkEnd end;
    uint32_t unknown_command;
    std::optional<uint32_t> cut_command;
    uint64_t listed_before;  // every listed frame starts before this offset
  };
  // The cases below rely on this: the cut one expects command 7 to be reported for that frame.
  ASSERT_EQ(frames[middle].command, kDemPacket) << "the builder demo's middle frame is a packet";
  std::vector<uint8_t> unknown = base;
  unknown[offsets[middle]] = 0x35;
  const auto cut_at = [&](uint64_t n) { return std::vector<uint8_t>(base.begin(), base.begin() + static_cast<long>(n)); };
  // Cutting one byte before the next frame leaves a full header and a short payload: the frame is
  // counted, hence middle + 1, and its command reported, yet it is not listed. Cutting one byte
  // into a header leaves the count at middle and reports no command. Sixteen bytes hold no frame
  // at all.
  const std::vector<Case> cases = {
      {"unknown command", unknown, middle, WalkEnd::UnknownCommand, 53, std::nullopt, offsets[middle]},
      {"cut in a packet", cut_at(offsets[middle + 1] - 1), middle + 1, WalkEnd::EndOfData, 0, 7u, offsets[middle]},
      {"cut in a full packet", cut_at(offsets[full + 1] - 1), full + 1, WalkEnd::EndOfData, 0, 13u, offsets[full]},
      {"cut in a header", cut_at(offsets[middle] + 1), middle, WalkEnd::EndOfData, 0, std::nullopt, offsets[middle]},
      {"no frames", cut_at(16), 0, WalkEnd::EndOfData, 0, std::nullopt, 16},
  };
  for (const Case& c : cases) {
    const FrameWalk w = walk_frames(c.bytes, nullptr);
    EXPECT_EQ(w.frame_count, c.frame_count) << c.name;
    EXPECT_EQ(w.end, c.end) << c.name;
    EXPECT_EQ(w.unknown_command, c.unknown_command) << c.name;
    EXPECT_EQ(w.cut_command, c.cut_command) << c.name;
    // Strictly less, so the frame at the break must not be listed itself.
    for (const WalkedFrame& f : w.frames) EXPECT_LT(f.start, c.listed_before) << c.name;
  }
}

TEST(FrameWalk, PiecesOnAPoolListTheFramesOfOneWalk) {
  for (const auto& [name, bytes] : demos()) {
    const FrameWalk one = walk_frames(bytes, nullptr);
    // An explicit count bypasses the size threshold, so even the small builder demo is cut up. Two
    // is the least that needs a join; with 517 the chunks get short, and a single frame can cover
    // several of them.
    for (size_t chunks : {2, 3, 16, 64, 517}) {
      FrameWalkOptions options;
      options.chunks = chunks;
      expect_same_walk(one, walk_frames(bytes, &pool(), options), name + ", " + std::to_string(chunks) + " chunks");
    }
  }
}

// The signon walk stops after the class info; the walk from where it stopped lists the rest.
TEST(FrameWalk, TheSignonWalkAndTheRestAreTheWholeWalk) {
  for (const auto& [name, bytes] : demos()) {
    const FrameWalk one = walk_frames(bytes, nullptr);
    // The limit is 16 MiB, counted from the start of the data.
    FrameWalk both = walk_signon_frames(bytes, 16 << 20);
    // Only for these two is the stopping place asserted. Where the data or an unknown command ends
    // the signon walk first, resume_at is unset and that walk is compared as it stands.
    if (name == "builder" || name == "long") {
      ASSERT_TRUE(both.resume_at) << name;
      ASSERT_FALSE(both.frames.empty());
      EXPECT_EQ(both.frames.back().command, kDemClassInfo) << name;
    }
    if (both.resume_at) {
      FrameWalkOptions options;
      // The chunks are cut from this offset on, and their ordinals start again at 0; append_walk
      // then adds the number of frames already counted.
      options.from = *both.resume_at;
      options.chunks = 7;
      bool beside = false;
      // A plain bool is enough, because it is read only after walk_frames has returned, when the
      // work on the pool is done.
      options.alongside = [&] { beside = true; };
      append_walk(both, walk_frames(bytes, &pool(), options));
      EXPECT_TRUE(beside);
      // The end state is taken over from the second walk, which ran to its end and set no
      // resume_at.
      EXPECT_FALSE(both.resume_at) << name;
    }
    expect_same_walk(one, both, name);
  }
  // A limit before the class info stops the signon walk there.
  const std::vector<uint8_t> demo = builder_demo();
  // The first frame starts at 16, below the limit, and is taken. The second starts past 17, so the
  // walk stops before it with a count of one.
  const FrameWalk early = walk_signon_frames(demo, 17);
  ASSERT_TRUE(early.resume_at);
  EXPECT_GE(*early.resume_at, 17u);
  EXPECT_EQ(early.frame_count, 1u);
}

}  // namespace
}  // namespace kestrix::first_pass
