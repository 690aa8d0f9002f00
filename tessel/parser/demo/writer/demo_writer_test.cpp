/*
 * Runs a DemoWriter over real recordings held in memory and compares what comes out with what went
 * in, byte for byte or frame by frame. Small rewriters each declare one interest and give a
 * scripted answer; a setup callback registers them before the run starts, and the tests read what
 * they recorded through the shared handle that add_rewriter returns. Runs meant to succeed go
 * through rewrite_bytes, while run_partial keeps the bytes of runs meant to fail. Each test uses
 * the same fixture, which skips it when the recordings are absent.
 */
#include "tessel/parser/demo/writer/demo_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <functional>
#include <algorithm>

#include "tessel/parser/demo/writer/testing/writer_test_support.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/memory_sinks.h"
#include "tests/support/recordings_dir.h"

namespace tessel::parser::demo::writer {
namespace {

using testing::Bytes;
using testing::InterestOnly;
using testing::read_file;
using testing::rewrite_bytes;
using testing::split_frames;

const char* const kRecordings[] = {"14090.dem", "14132.dem", "14150_ag2.dem"};

std::string recording(const char* name) { return vantora::testing::recordings_dir() + "/" + name; }

class RealRecordingTest : public ::testing::Test {
 protected:
  // Looks for the first recording alone and takes it as a sign that the whole set is there. A
  // machine without recordings reports the tests as skipped, not as failed.
  void SetUp() override {
    if (!std::filesystem::exists(recording(kRecordings[0]))) GTEST_SKIP() << "no recordings in " << vantora::testing::recordings_dir();
  }
};

// No rewriter, and a rewriter declaring each interest bit alone (and all of them) while
// changing nothing: every output must equal its input byte for byte.
TEST_F(RealRecordingTest, InterestOnlyRunsAreByteIdentical) {
  // An empty optional stands for a run with no rewriter registered at all, which is a different
  // case from a rewriter that declares no interests.
  std::vector<std::pair<std::string, std::optional<RewriteInterests>>> cases = {{"no rewriter", std::nullopt}};
  // Taking the bits from iter_names means that a newly named interest joins the test without an
  // edit here.
  for (const auto& [name, bit] : RewriteInterests::all().iter_names()) cases.emplace_back(name, RewriteInterests(bit));
  cases.emplace_back("all bits", RewriteInterests::all());
  for (const char* file : kRecordings) {
    const Bytes input = read_file(recording(file));
    for (const auto& [name, interests] : cases) {
      SCOPED_TRACE(std::string(file) + " / " + name);
      auto output = rewrite_bytes(input, [&](DemoWriter& writer) {
        if (interests) writer.add_rewriter(InterestOnly(*interests));
      });
      // The output is dereferenced below, so a failed run has to stop the test here.
      ASSERT_TRUE(output.has_value()) << output.error().display();
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole recordings; the
      // sizes show whether bytes were gained, lost or just changed.
      EXPECT_TRUE(*output == input) << "output of " << output->size() << " bytes differs from input of "
                                    << input.size();
    }
  }
}


// Runs a writer over `input` and keeps the sink even when the run fails.
struct PartialRun {
  // Result of run(), or the construction error when no writer could be made.
  Status status;
  // Bytes that had reached the sink when the run ended; empty when construction failed.
  Bytes written;
};
// The writer owns its sink, so the bytes can be reached only by taking the writer apart after
// run() has returned, whether it succeeded or not. A test can then check both the error and how
// far the output got.
PartialRun run_partial(const Bytes& input, const std::function<void(DemoWriter&)>& setup) {
  auto writer = DemoWriter::from_reader(std::make_unique<stream::MemorySource>(input),
                                        std::make_unique<stream::VectorSink>());
  if (!writer.has_value()) return {std::move(writer).error(), {}};
  setup(*writer);
  Status status = writer->run();
  auto [parser, sink] = std::move(*writer).into_parts();
  // The downcast is valid because the sink passed in above is a VectorSink.
  return {std::move(status), static_cast<stream::VectorSink&>(*sink).take()};
}

// Writes two frames by hand without calling run(), so the sink holds these frames and nothing
// else, and offsets count from zero.
TEST_F(RealRecordingTest, WriteRawDemoMessageLayout) {
  const Bytes input = read_file(recording("14132.dem"));
  auto writer = DemoWriter::from_reader(std::make_unique<stream::MemorySource>(input),
                                        std::make_unique<stream::VectorSink>());
  ASSERT_TRUE(writer.has_value());
  const Bytes payload = {1, 2, 3};
  // The first byte is the command with 0x40 set by the true argument: 7 + 0x40 = 0x47. Tick 300 is
  // 2 * 128 + 44, so as a varint it takes two bytes, 0xAC (44 + 0x80) and 0x02. Then come the
  // length 3 and the payload, which makes 1 + 2 + 1 + 3 = 7 bytes.
  ASSERT_TRUE(writer->write_raw_demo_message(7, 300, payload, true).has_value());
  EXPECT_EQ(writer->output_position(), 7u);
  // An empty payload still costs three bytes: command, tick 0 and length 0.
  ASSERT_TRUE(writer->write_raw_demo_message(stream::kDemFileInfo, 0, {}, false).has_value());
  // The recorded offset is where the file-info frame begins, right after the seven bytes of the
  // first frame, and not where it ends.
  EXPECT_EQ(writer->file_info_offset(), std::optional<uint64_t>(7));
  auto [parser, sink] = std::move(*writer).into_parts();
  EXPECT_EQ(static_cast<stream::VectorSink&>(*sink).bytes(), (Bytes{0x47, 0xAC, 0x02, 0x03, 1, 2, 3, 0x02, 0, 0}));
}

// Replaces the first net-tick message of each packet frame at one tick with longer bytes.
class GrowOneMessage final : public DemoRewriter {
 public:
  explicit GrowOneMessage(uint32_t tick) : tick_(tick) {}
  RewriteInterests interests() const override { return RewriteInterests::PACKET_MESSAGE; }
  Result<RewriteAction> rewrite_packet_message(const Context&, uint32_t tick, uint32_t type,
                                               std::span<const uint8_t> message) override {
    // All three conditions must hold for a replacement, so other ticks, other message types and
    // later matches pass through untouched.
    if (tick != tick_ || type != proto::net_Tick || replaced_) return RewriteAction::keep();
    replaced_ = true;
    // The span is only a view, so the bytes are copied for the test to compare after the run.
    original.assign(message.begin(), message.end());
    Bytes longer = original;
    longer.insert(longer.end(), 300, 0);  // net-tick messages are not decoded by the writer
    // Copied before the move below, which leaves `longer` without its contents.
    replacement = longer;
    return RewriteAction::replace(std::move(longer));
  }
  Bytes original, replacement;

 private:
  uint32_t tick_;
  // Set at the first match and never cleared, so one rewriter replaces one message in a whole run.
  // The test counts on this when it expects a single changed frame.
  bool replaced_ = false;
};

// Compares input and output in step, first by frame and then by message, so that a change anywhere
// else is caught. It then checks that the offsets in the file header followed the frames that
// moved.
TEST_F(RealRecordingTest, ReplacingOneMessageChangesOnlyThatMessageAndMovesHeaderOffsets) {
  for (const char* file : kRecordings) {
    SCOPED_TRACE(file);
    const Bytes input = read_file(recording(file));
    const std::vector<testing::Frame> in_frames = split_frames(input);
    // Each packet frame overwrites the value, so the loop ends with the tick of the last packet in
    // the file.
    uint32_t tick = 0;
    for (const auto& f : in_frames) {
      if (f.command == stream::kDemPacket) tick = f.tick;  // a tick near the end: frames after it move
    }
    // The rewriter itself moves into the writer; this shared handle is how the test still reaches
    // its recorded bytes once the run is over.
    std::shared_ptr<SharedCell<GrowOneMessage>> handle;
    auto output = rewrite_bytes(input, [&](DemoWriter& w) { handle = w.add_rewriter(GrowOneMessage(tick)); });
    ASSERT_TRUE(output.has_value()) << output.error().display();
    const auto rewriter = handle->borrow();
    // Stays empty if the hook never matched, in which case the comparisons below would have
    // nothing to compare against.
    ASSERT_FALSE(rewriter->original.empty());

    const std::vector<testing::Frame> out_frames = split_frames(*output);
    // Equal counts are required before both lists are walked with one index.
    ASSERT_EQ(out_frames.size(), in_frames.size());
    size_t changed_frames = 0;
    for (size_t i = 0; i < in_frames.size(); ++i) {
      const auto& a = in_frames[i];
      const auto& b = out_frames[i];
      ASSERT_EQ(a.command, b.command);
      ASSERT_EQ(a.tick, b.tick);
      // A rewritten frame has to keep the compression flag of its input, as do the untouched ones.
      ASSERT_EQ(a.compressed, b.compressed);
      // Only frames that differ are split into messages, which also makes the counter below a
      // count of changed frames.
      if (a.payload == b.payload) continue;
      ++changed_frames;
      const auto ma = testing::frame_messages(a);
      const auto mb = testing::frame_messages(b);
      ASSERT_EQ(ma.size(), mb.size());
      size_t changed_messages = 0;
      for (size_t j = 0; j < ma.size(); ++j) {
        // Replacing a message changes its data but must leave its type and its place in the packet
        // alone.
        EXPECT_EQ(ma[j].type, mb[j].type);
        if (ma[j].data == mb[j].data) continue;
        ++changed_messages;
        EXPECT_EQ(ma[j].data, rewriter->original);
        EXPECT_EQ(mb[j].data, rewriter->replacement);
      }
      // Together with the frame count below, this limits the change to one message in the whole
      // recording.
      EXPECT_EQ(changed_messages, 1u);
    }
    EXPECT_EQ(changed_frames, 1u);

    // The header points at the moved file-info and spawn-groups frames of the output.
    std::optional<uint64_t> file_info, spawn_groups;
    for (const auto& f : out_frames) {
      // The first frame of each kind is kept if there are several.
      if (f.command == stream::kDemFileInfo && !file_info) file_info = f.offset;
      if (f.command == stream::kDemSpawnGroups && !spawn_groups) spawn_groups = f.offset;
    }
    ASSERT_TRUE(file_info && spawn_groups);
    // The file header holds the file-info offset at byte 8 and the spawn-groups offset at byte 12.
    EXPECT_EQ(testing::header_u32(*output, 8), *file_info);
    EXPECT_EQ(testing::header_u32(*output, 12), *spawn_groups);
    // Shows that the file-info frame really moved. Without this, a header copied unchanged from
    // the input could pass the checks above.
    EXPECT_NE(testing::header_u32(*output, 8), testing::header_u32(input, 8));
  }
}

// Records the commands it was offered and applies one action to frames of one command.
class FrameHook final : public DemoRewriter {
 public:
  // The action is stored and returned by copy, so one hook can answer any number of matching
  // frames.
  FrameHook(uint32_t command, RewriteAction action) : command_(command), action_(std::move(action)) {}
  RewriteInterests interests() const override { return RewriteInterests::DEMO_MESSAGE; }
  Result<RewriteAction> rewrite_demo_message(const Context&, uint32_t, uint32_t command,
                                             std::span<const uint8_t> payload) override {
    // Recorded before the command is compared, so `seen` has one entry for each offer, including
    // frames the hook leaves alone.
    seen.emplace_back(command, Bytes(payload.begin(), payload.end()));
    if (command != command_) return RewriteAction::keep();
    return action_;
  }
  std::vector<std::pair<uint32_t, Bytes>> seen;

 private:
  uint32_t command_;
  RewriteAction action_;
};

// Two hooks are registered in order and the second one only records, which shows what the first
// one's answer does to the rest of the chain.
TEST_F(RealRecordingTest, DemoMessageHooksChainReplaceAndDrop) {
  const Bytes input = read_file(recording("14132.dem"));
  const std::vector<testing::Frame> in_frames = split_frames(input);
  proto::CDemoFileHeader header;
  ASSERT_TRUE(proto::decode(in_frames.front().payload, header).has_value());
  // One field is changed in the decoded header, so the replacement is still a valid message that
  // the writer can go on to use.
  header.server_name = proto::wire::ProtoBytes(std::string("rewritten server"));
  const Bytes new_header = proto::encode(header);

  {
    SCOPED_TRACE("replace, then the second rewriter sees the replacement");
    std::shared_ptr<SharedCell<FrameHook>> second;
    auto output = rewrite_bytes(input, [&](DemoWriter& w) {
      w.add_rewriter(FrameHook(stream::kDemFileHeader, RewriteAction::replace(new_header)));
      // This hook answers keep whatever the command is, so it alters nothing and serves as a
      // probe.
      second = w.add_rewriter(FrameHook(99, RewriteAction::keep()));
    });
    ASSERT_TRUE(output.has_value()) << output.error().display();
    // Copies the list, so the borrow ends with this statement.
    const auto seen = second->borrow()->seen;
    // One offer for each input frame: a replacement does not stop the chain.
    ASSERT_EQ(seen.size(), in_frames.size());
    EXPECT_EQ(seen.front().second, new_header);
    const auto out_frames = split_frames(*output);
    ASSERT_EQ(out_frames.size(), in_frames.size());
    EXPECT_EQ(out_frames.front().payload, new_header);
    // Starts at 1 because frame 0 is the replaced file header.
    for (size_t i = 1; i < out_frames.size(); ++i) EXPECT_EQ(out_frames[i].payload, in_frames[i].payload);
  }
  {
    SCOPED_TRACE("drop: later rewriters are not asked and the frame is gone");
    std::shared_ptr<SharedCell<FrameHook>> second;
    auto output = rewrite_bytes(input, [&](DemoWriter& w) {
      w.add_rewriter(FrameHook(stream::kDemFileHeader, RewriteAction::drop()));
      second = w.add_rewriter(FrameHook(99, RewriteAction::keep()));
    });
    ASSERT_TRUE(output.has_value()) << output.error().display();
    // One offer fewer than there are frames: the dropped header never got to the second hook.
    EXPECT_EQ(second->borrow()->seen.size(), in_frames.size() - 1);
    const auto out_frames = split_frames(*output);
    ASSERT_EQ(out_frames.size(), in_frames.size() - 1);
    for (const auto& f : out_frames) EXPECT_NE(f.command, stream::kDemFileHeader);
    // Every later frame moved; the header follows the file-info frame.
    for (const auto& f : out_frames) {
      if (f.command == stream::kDemFileInfo) {
        EXPECT_EQ(testing::header_u32(*output, 8), f.offset);
      }
    }
  }
}

// The file header stores the offsets of these two frames. With either of them dropped there is
// nothing to point at, so the run has to end in an error that names the missing frame.
TEST_F(RealRecordingTest, DroppedHeaderFrameFailsTheRun) {
  const Bytes input = read_file(recording("14132.dem"));
  for (uint32_t command : {stream::kDemFileInfo, stream::kDemSpawnGroups}) {
    SCOPED_TRACE(command);
    PartialRun run = run_partial(input, [&](DemoWriter& w) { w.add_rewriter(FrameHook(command, RewriteAction::drop())); });
    ASSERT_FALSE(run.status.has_value());
    EXPECT_EQ(run.status.error().kind(), ErrorKind::IoError);
    EXPECT_NE(run.status.error().display().find(command == stream::kDemFileInfo ? "DEM_FileInfo" : "DEM_SpawnGroups"),
              std::string::npos);
  }
}

// Builds two short demos that are sound up to a known byte and broken after it, then checks the
// kind of error and that the sound part was still written.
TEST_F(RealRecordingTest, BrokenInputIsNeverReportedAsSuccess) {
  const Bytes input = read_file(recording("14132.dem"));
  const std::vector<testing::Frame> frames = split_frames(input);
  // Index 20 is read below, so at least 21 frames are needed.
  ASSERT_GT(frames.size(), 20u);
  // Twenty frames and the file-info frame (the header points at it), then a broken tail.
  size_t info = 0;
  while (frames[info].command != stream::kDemFileInfo) ++info;
  // A frame ends where the next one starts, or at the end of the input when it is the last.
  const size_t info_end = info + 1 < frames.size() ? frames[info + 1].offset : input.size();
  // Cutting at the start of frame 20 keeps the file header and frames 0 to 19.
  Bytes prefix(input.begin(), input.begin() + static_cast<ptrdiff_t>(frames[20].offset));
  // The file-info frame is appended next, so its new offset is the current size of the prefix.
  const uint32_t info_at = static_cast<uint32_t>(prefix.size());
  prefix.insert(prefix.end(), input.begin() + static_cast<ptrdiff_t>(frames[info].offset),
                input.begin() + static_cast<ptrdiff_t>(info_end));
  // Stores the offset low byte first in header bytes 8 to 11. For example, 0x00012345 becomes 45
  // 23 01 00.
  for (int k = 0; k < 4; ++k) prefix[8 + k] = static_cast<uint8_t>(info_at >> (8 * k));
  // Everything before this position is well formed; both broken tails begin here.
  const size_t cut = prefix.size();

  Bytes unknown_command = prefix;
  // 0x54 is 0x40 + 20, so the frame claims command 20, with tick 0 and length 0.
  for (uint8_t b : {0x54, 0x00, 0x00}) unknown_command.push_back(b);
  Bytes truncated = prefix;
  for (uint8_t b : {0x07, 0x01, 0x64, 0x01, 0x02, 0x03}) truncated.push_back(b);  // 100 bytes announced, 3 present

  struct Case {
    const char* name;
    Bytes demo;
    ErrorKind kind;
  };
  const std::vector<Case> cases = {{"command 20 after 21 frames", unknown_command, ErrorKind::UnknownEnumValue},
                                   {"payload cut by the end of the file", truncated, ErrorKind::IoError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PartialRun run = run_partial(c.demo, [](DemoWriter&) {});
    ASSERT_FALSE(run.status.has_value());
    EXPECT_EQ(run.status.error().kind(), c.kind);
    if (c.kind == ErrorKind::UnknownEnumValue) {
      // The error carries the rejected command with the flag bit removed: 20, not 0x54.
      EXPECT_EQ(run.status.error().number(), 20);
    }
    // The frames before the failure were written as read; the header was not patched.
    ASSERT_GE(run.written.size(), cut);
    // Only the bytes before the cut are compared, since part of the broken tail may or may not
    // have been written.
    EXPECT_TRUE(std::equal(run.written.begin(), run.written.begin() + static_cast<ptrdiff_t>(cut), c.demo.begin()));
  }
}

// Asks to drop the message at a stage where the writer accepts no drop, so the first offer should
// end the run.
class DropPostState final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::PACKET_ENTITIES_POST_STATE; }
  Result<RewriteAction> rewrite_packet_entities_post_state(const Context&, uint32_t,
                                                           proto::CSvcMsgPacketEntities&) override {
    return RewriteAction::drop();
  }
};

TEST_F(RealRecordingTest, PostStateDropIsRefused) {
  PartialRun run = run_partial(read_file(recording("14132.dem")), [](DemoWriter& w) { w.add_rewriter(DropPostState()); });
  ASSERT_FALSE(run.status.has_value());
  EXPECT_EQ(run.status.error().display(), "IO error: post-state PacketEntities rewriters cannot drop the message");
}

// Answers every string-tables offer with one action; Modified sets a table flag first.
class TablesHook final : public DemoRewriter {
 public:
  explicit TablesHook(RewriteAction action) : action_(std::move(action)) {}
  RewriteInterests interests() const override { return RewriteInterests::DEMO_STRING_TABLES; }
  Result<RewriteAction> rewrite_demo_string_tables(const Context&, uint32_t, proto::CDemoStringTables& m) override {
    ++offers;
    // The message is edited in place, and the modified answer is what tells the writer of the
    // edit. With a drop answer the tables are left as they were.
    if (action_.is_modified() && !m.tables.empty()) m.tables[0].table_flags = 12345;
    return action_;
  }
  int offers = 0;

 private:
  RewriteAction action_;
};

// String tables occur both as a frame of their own and inside a full packet, and one hook serves
// both. The test shows that a drop means something different in each place.
TEST_F(RealRecordingTest, StringTablesHooksModifyAndDrop) {
  const Bytes input = read_file(recording("14090.dem"));
  const auto in_frames = split_frames(input);
  for (bool drop : {false, true}) {
    SCOPED_TRACE(drop ? "drop" : "modified");
    std::shared_ptr<SharedCell<TablesHook>> handle;
    auto output = rewrite_bytes(input, [&](DemoWriter& w) {
      handle = w.add_rewriter(TablesHook(drop ? RewriteAction::drop() : RewriteAction::modified()));
    });
    ASSERT_TRUE(output.has_value()) << output.error().display();
    EXPECT_GE(handle->borrow()->offers, 2);  // the string-tables frame and the full packet's tables
    const auto out_frames = split_frames(*output);
    size_t tables_frames = 0, full_packets = 0;
    for (const auto& f : out_frames) {
      if (f.command == stream::kDemStringTables) {
        ++tables_frames;
        proto::CDemoStringTables m;
        ASSERT_TRUE(proto::decode(f.payload, m).has_value());
        // Reached only in the modified run, because the drop run is expected to have no such
        // frame.
        EXPECT_EQ(m.tables.at(0).table_flags, std::optional<int32_t>(12345));
      }
      if (f.command == stream::kDemFullPacket) {
        ++full_packets;
        proto::CDemoFullPacket m;
        ASSERT_TRUE(proto::decode(f.payload, m).has_value());
        // Inside a full packet, a drop removes the tables from the message while the frame and its
        // packet stay.
        EXPECT_EQ(m.string_table.has_value(), !drop);
        if (!drop) {
          EXPECT_EQ(m.string_table->tables.at(0).table_flags, std::optional<int32_t>(12345));
        }
        EXPECT_TRUE(m.packet.has_value());
      }
    }
    EXPECT_EQ(tables_frames, drop ? 0u : 1u);
    EXPECT_EQ(full_packets, 1u);
    // A drop costs just the standalone string-tables frame, hence one frame fewer and not two.
    EXPECT_EQ(out_frames.size(), in_frames.size() - (drop ? 1 : 0));
  }
}

}  // namespace
}  // namespace tessel::parser::demo::writer
