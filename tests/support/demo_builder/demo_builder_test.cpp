// Whole demos from the builder walked frame by frame with the project's frame reader, every
// payload decoded with the game's message tables and its structure checked against the truth.
#include "tests/support/demo_builder/demo_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/message_registry.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/any_message.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/reader/seekable_reader.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tests/support/demo_builder/scenarios.h"

namespace vantora::testing {
namespace {

namespace proto = tessel::proto;
namespace stream = tessel::stream;

// One record per outer frame, kept in file order. `offset` is where the frame starts, which lets
// the layout test compare it with the two offsets stored in the file header.
struct WalkedFrame {
  uint32_t command;
  uint32_t tick;
  bool compressed;
  uint64_t offset;
};

// Everything the walk saw.
struct Walk {
  std::vector<WalkedFrame> frames;
  std::map<uint32_t, uint64_t> inner_messages;  // packet message type -> count (full packets included)
  // Signon and full packets pass `false` for `count_entities`, so this sum can be compared with
  // `truth.entity_entries` directly.
  uint64_t packet_entity_entries = 0;           // of packet frames only
  // Counts outer frames and inner messages whose table exists but whose payload fails to decode.
  // Types without a table are passed over and don't raise it.
  uint64_t undecodable = 0;
};

// Needs four bytes from `at` on. The bytes 10 27 00 00 (hex) give 0x2710, or 10000. Only the top
// byte needs the cast: the others promote to int and fit, but a byte of 0x80 or more shifted by 24
// would not.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Returns void because ASSERT_TRUE needs it. A failed assertion leaves only this function, so the
// caller carries on with the next frame.
void walk_packet(std::span<const uint8_t> data, bool count_entities, Walk& walk) {
  stream::SliceReader r(data);
  // Messages follow each other without byte alignment, so up to seven padding bits can be left at
  // the end. They must not be taken for another message.
  while (r.bits_remaining() >= 8) {
    const uint32_t type = r.read_ubit_var();
    const uint32_t size = r.read_var_u32();
    std::vector<uint8_t> payload = r.read_bytes(size);
    ASSERT_TRUE(r.ok()) << "message " << type << " runs past the packet";
    // Counted before the table lookup, so types the registry has no table for still show up in the
    // totals.
    ++walk.inner_messages[type];
    const auto* table = proto::packet_message_table(type);
    if (table == nullptr) continue;
    proto::wire::AnyMessage message(*table);
    if (!message.decode(payload).has_value()) ++walk.undecodable;
    if (type == proto::svc_PacketEntities && count_entities) {
      // The cast relies on `type` having selected the table the message was built from. An absent
      // entry count adds 0.
      const auto* pe = static_cast<const proto::CSvcMsgPacketEntities*>(message.get());
      walk.packet_entity_entries += static_cast<uint64_t>(pe->updated_entries.value_or(0));
    }
  }
}

// Uses EXPECT with an early return or break, since ASSERT can't be used in a function that returns
// a value. A failed walk therefore hands back the frames seen so far.
Walk walk_demo(const std::vector<uint8_t>& bytes) {
  Walk walk;
  auto reader = stream::SeekableReader::create(std::make_unique<stream::MemorySource>(bytes));
  EXPECT_TRUE(reader.has_value());
  if (!reader.has_value()) return walk;
  // Frames begin after the 8-byte magic and two 32-bit offsets at bytes 8 and 12.
  EXPECT_TRUE(reader->seek(16).has_value());
  stream::DemoFrame frame;
  while (true) {
    auto more = reader->read_next_message(frame);
    EXPECT_TRUE(more.has_value()) << more.error().display();
    // An error and a plain end of the demo both stop the loop; only the error fails the test.
    if (!more.has_value() || !*more) break;
    // Recorded before any decoding, so `frames` matches the builder's frame count even for
    // commands without a table.
    walk.frames.push_back({frame.command, frame.tick, frame.compressed, reader->last_frame_offset()});
    const auto* table = proto::demo_command_table(frame.command);
    if (table == nullptr) continue;
    proto::wire::AnyMessage message(*table);
    if (!message.decode(frame.payload).has_value()) {
      ++walk.undecodable;
      continue;
    }
    if (frame.command == stream::kDemPacket || frame.command == stream::kDemSignonPacket) {
      const auto* packet = static_cast<const proto::CDemoPacket*>(message.get());
      if (packet->data) walk_packet(packet->data->bytes(), frame.command == stream::kDemPacket, walk);
    } else if (frame.command == stream::kDemFullPacket) {
      const auto* full = static_cast<const proto::CDemoFullPacket*>(message.get());
      EXPECT_TRUE(full->string_table.has_value());
      // The packet inside a full packet repeats entities as creates. Its messages are counted by
      // type, but its entries are left out of the entity total.
      if (full->packet && full->packet->data) walk_packet(full->packet->data->bytes(), false, walk);
    }
  }
  return walk;
}

TEST(DemoBuilder, SmallMatchHasTheFrameLayoutOfARecording) {
  auto built = build_demo(small_match());
  ASSERT_TRUE(built.has_value()) << built.error().display();
  const std::vector<uint8_t>& bytes = built->bytes;
  const DemoTruth& truth = built->truth;
  ASSERT_GT(bytes.size(), 16u);
  // The explicit length of 8 keeps the terminating zero byte in the comparison; without it the
  // expected string would stop after seven characters.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("PBDEMS2\0", 8));
  EXPECT_EQ(truth.bytes, bytes.size());

  Walk walk = walk_demo(bytes);
  EXPECT_EQ(walk.undecodable, 0u);
  // An ASSERT, because the checks below index into `frames` by position from both ends.
  ASSERT_EQ(walk.frames.size(), truth.frames);
  // Prologue: header, signon data, tables, class info, event list, string tables, sync tick.
  const uint32_t prologue[] = {1, 8, 8, 4, 5, 8, 6, 3};
  for (size_t i = 0; i < std::size(prologue); ++i) {
    EXPECT_EQ(walk.frames[i].command, prologue[i]) << "frame " << i;
    // Frames before the first game tick carry -1, which reads as 0xFFFFFFFF in the unsigned field.
    EXPECT_EQ(walk.frames[i].tick, 0xFFFFFFFFu) << "frame " << i;
  }
  // The prologue fills indexes 0 to 7, so the first tick's packet is frame 8 and its full packet
  // frame 9.
  EXPECT_EQ(walk.frames[std::size(prologue)].command, 7u);
  EXPECT_EQ(walk.frames[std::size(prologue) + 1].command, 13u);  // full packet after the first tick
  const size_t n = walk.frames.size();
  EXPECT_EQ(walk.frames[n - 3].command, 0u);
  EXPECT_EQ(walk.frames[n - 2].command, 15u);
  EXPECT_EQ(walk.frames[n - 1].command, 2u);
  EXPECT_EQ(walk.frames[n - 1].tick, 320u);
  // The header points at the spawn-groups and file-info frames.
  EXPECT_EQ(le32(bytes, 8), walk.frames[n - 1].offset);
  // The header names the two frames in the opposite order to the file: bytes 8 to 11 point at the
  // last frame, bytes 12 to 15 at the one before it.
  EXPECT_EQ(le32(bytes, 12), walk.frames[n - 2].offset);
  EXPECT_EQ(le32(bytes, 8), truth.file_info_offset);

  uint64_t packets = 0;
  uint32_t previous_tick = 0;
  for (const WalkedFrame& f : walk.frames) {
    if (f.command != stream::kDemPacket) continue;
    ++packets;
    // Strictly greater, so no two packet frames may share a tick. Starting from 0 also means the
    // first packet can't be at tick 0.
    EXPECT_GT(f.tick, previous_tick);
    previous_tick = f.tick;
  }
  EXPECT_EQ(packets, truth.packets);
  EXPECT_EQ(walk.packet_entity_entries, truth.entity_entries);
  // Indexing the map adds a zero for a type that never occurred, so a missing message shows as a
  // count mismatch here and as a failed EXPECT_GT below.
  EXPECT_EQ(walk.inner_messages[proto::GE_Source1LegacyGameEvent], truth.game_events);
  const uint32_t present[] = {proto::net_Tick, proto::svc_ServerInfo, proto::svc_CreateStringTable,
                              proto::svc_UpdateStringTable, proto::svc_PacketEntities, proto::svc_UserCmds,
                              proto::GE_Source1LegacyGameEventList, proto::CS_UM_EndOfMatchAllPlayersData};
  for (uint32_t type : present) EXPECT_GT(walk.inner_messages[type], 0u) << type;
  EXPECT_EQ(walk.inner_messages[proto::svc_ServerInfo], 1u);
  EXPECT_EQ(walk.inner_messages[proto::svc_CreateStringTable], 3u);  // instancebaseline, genericprecache, userinfo
}

TEST(DemoBuilder, CompressionPolicyDecidesTheFlagOfEachFrame) {
  struct Case {
    const char* name;
    FrameCompression compression;
    // True when at least one frame must have the compression bit; `some_stored` says the same for
    // frames without it. Both are true for "large", so the small match must contain frames on
    // either side of that policy's limit.
    bool some_compressed;
    bool some_stored;
  };
  const Case cases[] = {{"none", FrameCompression::None, false, true},
                        {"all", FrameCompression::All, true, false},
                        {"large", FrameCompression::Large, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildOptions options;
    options.compression = c.compression;
    auto built = build_demo(small_match(), options);
    ASSERT_TRUE(built.has_value());
    Walk walk = walk_demo(built->bytes);
    EXPECT_EQ(walk.undecodable, 0u);
    bool compressed = false, stored = false;
    // The conditional yields one of the two variables itself, so each frame sets exactly one flag.
    for (const WalkedFrame& f : walk.frames) (f.compressed ? compressed : stored) = true;
    EXPECT_EQ(compressed, c.some_compressed);
    EXPECT_EQ(stored, c.some_stored);
  }
}

TEST(DemoBuilder, SendTablesShareFieldEntriesAndNameEverySerializer) {
  auto built = build_demo(small_match());
  ASSERT_TRUE(built.has_value());
  auto reader = stream::SeekableReader::create(std::make_unique<stream::MemorySource>(built->bytes));
  ASSERT_TRUE(reader.has_value());
  ASSERT_TRUE(reader->seek(16).has_value());
  stream::DemoFrame frame;
  proto::CSvcMsgFlattenedSerializer flattened;
  std::vector<uint8_t> body;  // `flattened` views into it
  bool found = false;
  // Stops at the first send-tables frame or at the end of the demo; `found` tells the two apart
  // afterwards.
  while (!found && *reader->read_next_message(frame)) {
    if (frame.command != stream::kDemSendTables) continue;
    proto::CDemoSendTables tables;
    ASSERT_TRUE(proto::decode(std::span<const uint8_t>(frame.payload), tables).has_value());
    // The serializers are wrapped twice: the frame holds a CDemoSendTables message, whose data is
    // a varint length followed by that many bytes of the flattened message.
    stream::SliceReader r(tables.data->bytes());
    const uint32_t size = r.read_var_u32();
    body = r.read_bytes(size);
    ASSERT_TRUE(r.ok());
    ASSERT_TRUE(proto::decode(std::span<const uint8_t>(body), flattened).has_value());
    found = true;
  }
  ASSERT_TRUE(found);
  std::map<std::string, std::vector<int32_t>> by_name;
  for (const auto& s : flattened.serializers) by_name[flattened.symbols.at(*s.serializer_name_sym).str()] = s.fields_index;
  // The map is keyed by name, so a serializer that is missing or shares its name with another
  // makes it smaller than the script's list.
  EXPECT_EQ(by_name.size(), small_match().serializers.size());
  // The three weapon classes list the very same field entries.
  EXPECT_EQ(by_name["CAK47"], by_name["CKnife"]);
  EXPECT_EQ(by_name["CAK47"], by_name["CDEagle"]);
  std::set<std::string> symbols;
  // `insert` reports false for a text already seen, so a symbol stored twice fails and prints its
  // name.
  for (const auto& sym : flattened.symbols) EXPECT_TRUE(symbols.insert(sym.str()).second) << sym.str();
  // Field indexes first occur in ascending order.
  int32_t next = 0;
  // `next` is the lowest index not seen yet. The indexes 0, 1, 2, 1, 3 move it to 1, 2, 3, 3, 4;
  // an index of 5 at that point would skip 4 and fail.
  for (const auto& s : flattened.serializers)
    for (int32_t i : s.fields_index) {
      EXPECT_LE(i, next);
      if (i == next) ++next;
    }
  // Equality means no field entry is left that no serializer refers to.
  EXPECT_EQ(static_cast<size_t>(next), flattened.fields.size());
}

TEST(DemoBuilder, FileAndMemoryOutputAreTheSameBytes) {
  const std::string path = ::testing::TempDir() + "demo_builder_test_small.dem";
  auto truth = write_demo_file(schema_zoo(), path);
  ASSERT_TRUE(truth.has_value()) << truth.error().display();
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. Binary mode above prevents newline translation from altering the bytes.
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto built = build_demo(schema_zoo());
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(file, built->bytes);
  EXPECT_EQ(truth->bytes, file.size());
  std::remove(path.c_str());
}

TEST(DemoBuilder, BenchmarkMatchGrowsToTheRequestedSize) {
  BuildOptions options;
  // Frame and entity counts in the truth are still checked below with value tracking turned off.
  options.track_values = false;
  auto built = build_demo(long_match(1u << 20), options);
  ASSERT_TRUE(built.has_value()) << built.error().display();
  EXPECT_GE(built->bytes.size(), 1u << 20);
  // The limits are 1048576 and 1114112 bytes. A generator learns the size only between ticks, so
  // some overshoot is expected.
  EXPECT_LT(built->bytes.size(), (1u << 20) + (64u << 10));  // stops within a few ticks of the target
  Walk walk = walk_demo(built->bytes);
  EXPECT_EQ(walk.undecodable, 0u);
  EXPECT_EQ(walk.frames.size(), built->truth.frames);
  EXPECT_GE(built->truth.entities.size(), 200u + 40u);
  // The script is reusable: building it again gives the same bytes.
  const DemoScript script = long_match(64u << 10);
  // Both builds copy nothing out of the script by hand: any position its tick generator kept from
  // the first run would make the second demo differ.
  auto first = build_demo(script, options);
  auto second = build_demo(script, options);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(first->bytes, second->bytes);
}

TEST(DemoBuilder, ScriptErrorsAreReportedNotWritten) {
  struct Case {
    const char* name;
    DemoScript script;
    // The defaults fit errors the builder words itself. The first two cases override them because
    // their errors come from the field code underneath.
    tessel::ErrorKind kind = tessel::ErrorKind::IoError;
    const char* text = "demo script";
  };
  std::vector<Case> cases;
  {
    DemoScript s = schema_zoo();
    s.ticks[1].entities[0].fields.push_back({"m_nNoSuchField", FieldValue(int32_t{1}), 0});
    cases.push_back({"unknown field", std::move(s), tessel::ErrorKind::Entity, "m_nNoSuchField"});
  }
  {
    DemoScript s = schema_zoo();
    s.ticks[1].entities[0].fields.push_back({"m_nS32", FieldValue(1.5f), 0});
    cases.push_back({"value of the wrong kind", std::move(s), tessel::ErrorKind::IoError, "Tried to read as"});
  }
  {
    DemoScript s = small_match();
    // The tick already changes the pawn. Sorting by index puts both entries side by side, where
    // the encoder refuses the second.
    s.ticks[3].entities.push_back({EntityOpKind::Update, MatchLayout::kPawn, "", 0, {}});
    cases.push_back({"two entries for one entity in a tick", std::move(s)});
  }
  {
    DemoScript s = schema_zoo();
    s.ticks[0].events.push_back({"no_such_event", {}});
    cases.push_back({"undeclared event", std::move(s)});
  }
  {
    DemoScript s = small_match();
    s.ticks[5].events.push_back({"player_changename", {int32_t{4}, std::string("a")}});
    cases.push_back({"event value count", std::move(s)});
  }
  {
    DemoScript s = small_match();
    s.ticks[5].string_updates.push_back({"no_such_table", {}});
    cases.push_back({"unknown table", std::move(s)});
  }
  {
    DemoScript s = schema_zoo();
    // Class ids must run from 0 in order, so a first class with id 3 is refused.
    s.classes[0].id = 3;
    cases.push_back({"class ids not from 0", std::move(s)});
  }
  {
    DemoScript s = schema_zoo();
    // A held serializer has to be registered before the one that holds it, and this name is never
    // declared.
    s.serializers[1].fields[2].serializer = "CDeclaredLater";
    cases.push_back({"held serializer not declared", std::move(s)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto built = build_demo(c.script);
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error().kind(), c.kind);
    // Checking the text as well as the kind matters because most cases share IoError, so the kind
    // alone would not show which layer refused the script.
    EXPECT_NE(built.error().display().find(c.text), std::string::npos) << built.error().display();
  }
}

}  // namespace
}  // namespace vantora::testing
