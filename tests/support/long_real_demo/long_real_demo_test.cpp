/*
 * Exercises the long-demo builder from its smallest step to its finished file. One test sends a
 * hand-built packet and an animation message through the renumbering and decodes what comes out.
 * Another runs a cached long demo through the parser, with an observer that counts reversals and
 * gaps, then hands the same file to three command-line tools. The last checks the search for a
 * repeatable stretch on a whole recording and on the same one cut short. The tests that need a
 * recording skip when its file is absent.
 */
#include "tests/support/long_real_demo/long_real_demo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/writer/bitstream_writer.h"
#include "tests/support/long_real_demo/frame_renumbering.h"
#include "tests/support/long_real_demo/packet_messages.h"
#include "tests/support/long_real_demo/recording.h"
#include "tests/support/recordings_dir.h"

namespace vantora::testing {
namespace {

namespace fs = std::filesystem;
using namespace tessel;

constexpr uint32_t kOtherMessage = 45;  // any message without ticks: copied as it is

// Writes each message as type, size and bytes, the layout visit_packet_messages reads back, and
// wraps the result in an encoded CDemoPacket.
std::vector<uint8_t> packet_of(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& messages) {
  std::vector<uint8_t> data;
  {
    stream::BitstreamWriter writer(data);
    for (const auto& [type, bytes] : messages) {
      writer.write_ubit_var(type);
      writer.write_var_u32(static_cast<uint32_t>(bytes.size()));
      writer.write_bytes(bytes);
    }
    // The writer is finished before `data` is borrowed below, because the packet takes a span of
    // it and the bytes must be complete and stay put until encode has run.
    writer.finish();
  }
  proto::CDemoPacket packet;
  packet.data = proto::wire::ProtoBytes::borrow(std::span<const uint8_t>(data));
  return proto::encode(packet);
}

// Keyed by type, so of two messages with one type only the later survives; the test input
// therefore uses each type once. The bytes are copied because the visited span is valid only
// during the call.
std::map<uint32_t, std::vector<uint8_t>> messages_of(std::span<const uint8_t> payload) {
  proto::CDemoPacket packet;
  // EXPECT rather than ASSERT: gtest's fatal macros return without a value, which a function
  // returning a map cannot do.
  EXPECT_TRUE(proto::decode(payload, packet).has_value());
  std::map<uint32_t, std::vector<uint8_t>> out;
  EXPECT_TRUE(visit_packet_messages(packet.data->bytes(), [&](uint32_t type, std::span<const uint8_t> bytes) {
                out[type].assign(bytes.begin(), bytes.end());
                return ok();
              }).has_value());
  return out;
}

// The shift {500, 30} adds 500 to ticks and 30 to command numbers. Each message also carries
// fields that are neither, such as the player slot and entity data, and these must come back
// unchanged.
TEST(FrameRenumbering, MovesTicksAndCommandNumbersOnly) {
  proto::CNetMsgTick tick;
  tick.tick = 1400;
  tick.host_computationtime = 77;
  proto::CSvcMsgUserCommands commands;
  auto& c = commands.commands.emplace_back();
  c.cmd_number = 900;
  c.player_slot = 3;
  c.server_tick_executed = 1401;
  c.client_tick = 1399;
  const std::string command_data = "buttons";
  c.data = proto::wire::ProtoBytes::borrow(std::string_view(command_data));
  proto::CSvcMsgPacketEntities entities;
  entities.server_tick = 1400;
  entities.last_cmd_number_executed = 899;
  entities.max_entries = 8192;
  const std::vector<uint8_t> entity_data = {1, 2, 3, 4, 5};
  entities.entity_data = proto::wire::ProtoBytes::borrow(std::span<const uint8_t>(entity_data));
  const std::vector<uint8_t> other = {9, 8, 7, 6, 5, 4, 3};

  const std::vector<uint8_t> payload = packet_of({{proto::net_Tick, proto::encode(tick)},
                                                  {kOtherMessage, other},
                                                  {proto::svc_UserCmds, proto::encode(commands)},
                                                  {proto::svc_PacketEntities, proto::encode(entities)}});
  std::vector<uint8_t> out;
  ASSERT_TRUE(renumber_frame_payload(stream::kDemPacket, payload, {500, 30}, out).has_value());
  auto moved = messages_of(out);
  // Fatal, because operator[] below would quietly insert an empty entry for a type that went
  // missing.
  ASSERT_EQ(moved.size(), 4u);

  proto::CNetMsgTick t;
  ASSERT_TRUE(proto::decode(moved[proto::net_Tick], t).has_value());
  EXPECT_EQ(t.tick, 1900u);
  EXPECT_EQ(t.host_computationtime, 77u);
  proto::CSvcMsgUserCommands u;
  ASSERT_TRUE(proto::decode(moved[proto::svc_UserCmds], u).has_value());
  ASSERT_EQ(u.commands.size(), 1u);
  // Command numbers and ticks in one message move by different amounts: 900 + 30 = 930, while 1401
  // + 500 = 1901 and 1399 + 500 = 1899.
  EXPECT_EQ(u.commands[0].cmd_number, 930);
  EXPECT_EQ(u.commands[0].server_tick_executed, 1901);
  EXPECT_EQ(u.commands[0].client_tick, 1899);
  EXPECT_EQ(u.commands[0].player_slot, 3);
  EXPECT_EQ(u.commands[0].data->view(), command_data);
  proto::CSvcMsgPacketEntities e;
  ASSERT_TRUE(proto::decode(moved[proto::svc_PacketEntities], e).has_value());
  EXPECT_EQ(e.server_tick, 1900u);
  EXPECT_EQ(e.last_cmd_number_executed, 929u);
  EXPECT_EQ(e.max_entries, 8192);
  EXPECT_EQ(std::vector<uint8_t>(e.entity_data->bytes().begin(), e.entity_data->bytes().end()), entity_data);
  EXPECT_EQ(moved[kOtherMessage], other);

  proto::CDemoAnimationData animation;
  animation.start_tick = 10;
  animation.end_tick = 20;
  animation.entity_id = 4;
  // This payload is the message itself and not a packet of inner messages, so `out` is decoded
  // directly. Both ends move by the tick shift: 10 becomes 510 and 20 becomes 520.
  ASSERT_TRUE(renumber_frame_payload(16, proto::encode(animation), {500, 30}, out).has_value());
  proto::CDemoAnimationData a;
  ASSERT_TRUE(proto::decode(out, a).has_value());
  EXPECT_EQ(a.start_tick, 510);
  EXPECT_EQ(a.end_tick, 520);
  EXPECT_EQ(a.entity_id, 4);
}

// What a reader of the long demo sees: frame ticks, net ticks, full packets, user commands.
class LongDemoChecks final : public parser::Observer {
 public:
  // The last three interests match the callbacks below. The two state interests have no callback
  // here; they ask the parser to keep entity and string-table state during the run as well.
  parser::Interests interests() const override {
    return parser::Interests::ENTITY_STATE | parser::Interests::STRING_TABLE_STATE | parser::Interests::DEMO_MESSAGE |
           parser::Interests::NET_MESSAGE | parser::Interests::SVC_MESSAGE;
  }
  parser::CallbackResult on_demo_command(const parser::Context& ctx, uint32_t command,
                                         std::span<const uint8_t>) override {
    // Frames without a tick are left out, so they neither count as a reversal nor disturb
    // last_tick.
    if (ctx.tick == parser::kNoTick) return {};
    // Equal ticks are fine, since several frames may share one; only a step back counts.
    if (ctx.tick < last_tick) ++tick_reversals;
    last_tick = ctx.tick;
    if (command == stream::kDemFullPacket) {
      // The first full packet has no predecessor, so gaps count from the second on. Full packets
      // at ticks 0, 3840 and 7000 give gaps of 3840 and 3160. The tail after the last one is not
      // seen here, so the test checks it separately.
      if (full_packets > 0) longest_full_packet_gap = std::max(longest_full_packet_gap, ctx.tick - last_full_packet);
      last_full_packet = ctx.tick;
      ++full_packets;
    }
    return {};
  }
  parser::CallbackResult on_net_message(const parser::Context&, uint32_t type,
                                        std::span<const uint8_t> payload) override {
    if (type != proto::net_Tick) return {};
    proto::CNetMsgTick m;
    // Messages that do not decode or carry no tick are passed over without a failure; the test's
    // lower bound on net_ticks catches a run where too few were counted.
    if (!proto::decode(payload, m).has_value() || !m.tick) return {};
    // The recording's first full packet repeats the net tick of the packet before it.
    if (net_ticks > 0 && *m.tick < last_net_tick) ++net_tick_reversals;
    last_net_tick = *m.tick;
    ++net_ticks;
    return {};
  }
  parser::CallbackResult on_svc_message(const parser::Context&, uint32_t type,
                                        std::span<const uint8_t> payload) override {
    if (type != proto::svc_UserCmds) return {};
    proto::CSvcMsgUserCommands m;
    if (!proto::decode(payload, m).has_value()) return {};
    for (const auto& c : m.commands) {
      if (!c.cmd_number) continue;
      // Commands without a player slot share the key -1 and are compared among themselves.
      const int32_t slot = c.player_slot.value_or(-1);
      // try_emplace stores the number only for a slot not seen before, so a slot's first command
      // is never a reversal. After that numbers must rise strictly: 900, 901, 901 counts one
      // reversal. The stored number is updated even then, so 900, 5, 6 also counts one and not
      // two.
      auto [it, fresh] = last_command.try_emplace(slot, *c.cmd_number);
      if (!fresh && *c.cmd_number <= it->second) ++command_reversals;
      it->second = *c.cmd_number;
      ++commands;
    }
    return {};
  }

  // full_packets and net_ticks also tell whether a previous value exists, so the zeros in the
  // matching last_ fields are not taken for real ticks.
  uint32_t last_tick = 0, tick_reversals = 0;
  uint32_t full_packets = 0, last_full_packet = 0, longest_full_packet_gap = 0;
  uint32_t net_ticks = 0, last_net_tick = 0, net_tick_reversals = 0;
  std::map<int32_t, int32_t> last_command;
  uint64_t commands = 0, command_reversals = 0;
};

// Returns the exit code, or -1 when the command did not end by exiting, such as after a signal.
// The tool's output is discarded, so the code is all a failing test shows.
int run_tool(const std::string& command) {
  const int status = std::system((command + " > /dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LongRealDemo, ReadEndToEndByTesselAndTheTools) {
  const std::string recording = vantora::testing::recordings_dir() + "/14090.dem";
  if (!fs::exists(recording)) GTEST_SKIP() << "no recordings in " << vantora::testing::recordings_dir();
  auto path = cached_long_real_demo(recording, LONG_REAL_DEMO_CACHE, LONG_REAL_DEMO_TEST_MB);
  ASSERT_TRUE(path.has_value()) << path.error().display();
  // Widened to 64 bits before multiplying: 5000 MB would be 5,000,000,000 bytes, more than 32 bits
  // hold.
  EXPECT_GE(fs::file_size(*path), uint64_t{LONG_REAL_DEMO_TEST_MB} * 1'000'000);

  auto parser = parser::Parser::from_file(*path);
  ASSERT_TRUE(parser.has_value()) << parser.error().display();
  auto checks = parser->add_observer(LongDemoChecks());
  const Status run = parser->run_to_end();
  ASSERT_TRUE(run.has_value()) << run.error().display();
  // Copies the counters once the run has ended, so the checks read final values.
  const LongDemoChecks seen = *checks->borrow();
  EXPECT_EQ(seen.tick_reversals, 0u);
  EXPECT_EQ(seen.net_tick_reversals, 0u);
  // The lower bounds on net ticks and commands keep the zero-reversal checks from passing on a
  // demo that hardly holds such messages.
  EXPECT_GT(seen.net_ticks, 10'000u);
  EXPECT_EQ(seen.command_reversals, 0u);
  EXPECT_GT(seen.commands, 10'000u);
  // One full packet at the start and one more for each whole 3840 ticks: a last tick of 10000
  // gives 10000 / 3840 = 2, so at least 3.
  EXPECT_GE(seen.full_packets, 1 + seen.last_tick / 3840);
  EXPECT_LE(seen.longest_full_packet_gap, 3840u);
  EXPECT_LE(seen.last_tick - seen.last_full_packet, 3840u);

  const fs::path work = fs::path(LONG_REAL_DEMO_CACHE) / "tool_runs";
  fs::remove_all(work);  // the tools refuse to overwrite an output
  fs::create_directories(work);
  const fs::path aliases = work / "aliases.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool reads it.
  std::ofstream(aliases) << "{\"76561197966986733\": \"Vantora Tester\"}";
  // Only the exit code of each tool is checked, not what it wrote.
  EXPECT_EQ(run_tool(std::string(LONG_REAL_DEMO_QUILLET) + " --input " + *path + " --output " +
                     (work / "tracks.json").string()),
            0);
  EXPECT_EQ(run_tool(std::string(LONG_REAL_DEMO_VELTRIX) + " --input " + *path + " --output " +
                     (work / "veltrix.dem").string()),
            0);
  EXPECT_EQ(run_tool(std::string(LONG_REAL_DEMO_MORRAND) + " --input " + *path + " --output " +
                     (work / "morrand.dem").string() + " --config " + aliases.string()),
            0);
}

TEST(LongRealDemo, RecordingWithoutARepeatableStretchIsRefused) {
  // A recording cut right after its full packet has no stretch to repeat.
  const std::string recording = vantora::testing::recordings_dir() + "/14132.dem";
  if (!fs::exists(recording)) GTEST_SKIP() << "no recordings in " << vantora::testing::recordings_dir();
  auto loaded = load_recording(recording);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().display();
  RepeatableSegment segment;
  // The whole recording must yield a stretch first, so that the refusal below can be put down to
  // the cut.
  ASSERT_TRUE(find_repeatable_segment(*loaded, segment));
  // Frame first - 1 is the one the stretch follows; it exists because the search starts a stretch
  // at least one frame after another.
  EXPECT_EQ(loaded->frames[segment.first - 1].live_after, loaded->frames[segment.last].live_after);
  // Two frames remain from first_tick_frame on, which leaves the search at most one pair of frames
  // to compare.
  loaded->frames.resize(loaded->first_tick_frame + 2);
  EXPECT_FALSE(find_repeatable_segment(*loaded, segment));
}

}  // namespace
}  // namespace vantora::testing
