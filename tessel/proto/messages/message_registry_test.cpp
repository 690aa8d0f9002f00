/*
 * Checks the registry at three levels: the shape of the tables, a set of known lookups, and real
 * recordings. The recordings test reads demo frames, decodes and re-encodes each payload, and then
 * descends into packets, user commands and send tables, doing the same for messages whose table it
 * finds. A shared map counts messages by table name on the way down, so the test can show at the
 * end that important ones were met. Fatal assertions leave just the function they stand in, so
 * callers look for a failure after calling a helper.
 */
#include "tessel/proto/messages/message_registry.h"

#include <gtest/gtest.h>
#include <snappy.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_cmd_delta_messages.h"
#include "tessel/proto/messages/user_cmd_messages.h"
#include "tessel/proto/wire/any_message.h"
#include "tessel/proto/wire/wire_reader.h"
#include "tests/support/recordings_dir.h"

namespace tessel::proto {
namespace {

TEST(MessageRegistryTest, TablesAreWellFormed) {
  // insert reports false for a name already present, so a table listed twice, or two tables with
  // one name, fails here.
  std::set<std::string> names;
  for (const wire::MessageTable* table : all_message_tables()) {
    SCOPED_TRACE(table->name);
    EXPECT_TRUE(names.insert(table->name).second) << "duplicate table";
    // Starting at 0 makes the first field number at least 1, and the strict comparison also
    // catches repeats: 1, 2, 2 fails at the third field.
    uint32_t previous = 0;
    for (const wire::FieldInfo& f : table->fields) {
      // Encoding walks the table in order, so it must be by ascending field number.
      EXPECT_GT(f.number, previous) << f.name;
      EXPECT_LE(f.number, wire::kMaxFieldNumber);
      EXPECT_NE(std::strlen(f.name), 0u);
      // Works in both directions: a message field without a sub table fails, and so does a scalar
      // field with one.
      EXPECT_EQ(f.kind == wire::FieldKind::Message, f.sub != nullptr) << f.name;
      previous = f.number;
    }
  }
  EXPECT_EQ(names.size(), all_message_tables().size());
}

TEST(MessageRegistryTest, LooksUpCommandsAndPacketTypes) {
  // The cases include the edges: 18 is the last command and 19 is past the end. 0x47 is command 7
  // with the compression bit still set and must find nothing.
  const struct {
    uint32_t number;
    bool demo;
    const char* expected;  // null: no table
  } cases[] = {
      {0, true, "CDemoStop"},           {1, true, "CDemoFileHeader"},
      {7, true, "CDemoPacket"},         {8, true, "CDemoPacket"},
      {13, true, "CDemoFullPacket"},    {18, true, "CDemoRecovery"},
      {19, true, nullptr},              {0x47, true, nullptr},
      {4, false, "CNETMsg_Tick"},       {40, false, "CSVCMsg_ServerInfo"},
      {55, false, "CSVCMsg_PacketEntities"}, {76, false, "CSVCMsg_UserCommands"},
      {205, false, "CMsgSource1LegacyGameEventList"}, {207, false, "CMsgSource1LegacyGameEvent"},
      {375, false, "CCSUsrMsg_EndOfMatchAllPlayersData"}, {453, false, "CMsgPlayerBulletHit"},
      {2, false, nullptr},              {1000, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const wire::MessageTable* t = c.demo ? demo_command_table(c.number) : packet_message_table(c.number);
    if (c.expected == nullptr) {
      EXPECT_EQ(t, nullptr);
    } else {
      // This has to be fatal, because the next line dereferences the pointer.
      ASSERT_NE(t, nullptr);
      EXPECT_STREQ(t->name, c.expected);
    }
  }
}

// Minimal walkers of the demo container, local to this test: frames of var-u32 command,
// tick and size, and the packet bit stream of (ubitvar type, var-u32 size, bytes).
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t bits_left() const { return bytes_.size() * 8 - pos_; }
  // Takes bits from the lowest bit of each byte upwards, and the first bit read becomes bit 0 of
  // the result. Reading 3 bits from the byte 0x05 gives 5.
  uint32_t read(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i, ++pos_) v |= static_cast<uint32_t>((bytes_[pos_ / 8] >> (pos_ % 8)) & 1) << i;
    return v;
  }
  // The first six bits hold the low four bits of the value and a two-bit selector for how many
  // more follow: 0, 4, 8 or 28. Type 207 arrives as 0x1F and then 12 in four bits, giving 15 | 12
  // << 4 = 207. Type 453 arrives as 0x25 and then 28 in eight bits, giving 5 | 28 << 4 = 453.
  uint32_t read_ubitvar() {
    uint32_t v = read(6);
    switch (v & 0x30) {
      case 0x10: return (v & 15) | read(4) << 4;
      case 0x20: return (v & 15) | read(8) << 4;
      case 0x30: return (v & 15) | read(28) << 4;
      default: return v;
    }
  }
  // Seven bits per byte, lowest group first, with the high bit meaning that more follow, for at
  // most five bytes. 0xAC 0x02 gives 44 + (2 << 7) = 300. The bytes need not be aligned in the
  // stream, hence read(8).
  uint32_t read_var_u32() {
    uint32_t v = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      uint32_t b = read(8);
      v |= (b & 0x7f) << shift;
      if (b < 0x80) break;
    }
    return v;
  }
  std::vector<uint8_t> read_bytes(size_t n) {
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(read(8));
    return out;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

void expect_round_trip(const wire::MessageTable& table, std::span<const uint8_t> bytes, const std::string& where,
                       std::map<std::string, int>& counts) {
  wire::AnyMessage message(table);
  Status s = message.decode(bytes);
  ASSERT_TRUE(s.has_value()) << where << ": " << s.error().display();
  std::vector<uint8_t> out;
  message.encode(out);
  // The form of std::equal with four iterators also compares lengths, so output that is merely a
  // prefix of the input fails.
  ASSERT_TRUE(std::equal(out.begin(), out.end(), bytes.begin(), bytes.end()))
      << where << ": " << table.name << " re-encodes differently (" << out.size() << " vs " << bytes.size() << ")";
  ++counts[table.name];
}

void walk_packet(std::span<const uint8_t> data, const std::string& where, std::map<std::string, int>& counts) {
  BitReader bits(data);
  // A message takes at least 14 bits, six for the type and eight for the size, so fewer than eight
  // remaining bits are padding of the last byte.
  while (bits.bits_left() >= 8) {
    uint32_t type = bits.read_ubitvar();
    uint32_t size = bits.read_var_u32();
    // Must precede read_bytes, which allocates and reads as many bytes as it is told. The 8ull
    // makes the product 64-bit; in 32 bits a size of 0x20000000 would wrap to 0 and pass.
    ASSERT_LE(size * 8ull, bits.bits_left()) << where;
    std::vector<uint8_t> body = bits.read_bytes(size);
    const wire::MessageTable* t = packet_message_table(type);
    // A type without a table is counted, not failed; its body has already been read, so the stream
    // stands at the next message.
    if (t == nullptr) {
      ++counts["unknown packet message type " + std::to_string(type)];
      continue;
    }
    expect_round_trip(*t, body, where + " type " + std::to_string(type), counts);
    // A failed ASSERT in expect_round_trip returns only from that function, so the walk has to
    // stop itself.
    if (::testing::Test::HasFatalFailure()) return;
    if (type == svc_UserCmds) {  // user commands carry the game's full command form in `data`
      CSvcMsgUserCommands commands;
      ASSERT_TRUE(decode(std::span<const uint8_t>(body), commands).has_value());
      for (const CMsgServerUserCmd& cmd : commands.commands) {
        if (cmd.data) expect_round_trip(CSGOUserCmdPb::kTable, cmd.data->bytes(), where + " user command", counts);
        if (cmd.delta_data) {
          // The delta form is only decoded, through its typed struct, and not compared byte for
          // byte, so it is counted by hand.
          DeltaCsgoUserCmdPb delta;
          Status st = decode(cmd.delta_data->bytes(), delta);
          ASSERT_TRUE(st.has_value()) << where << ": " << st.error().display();
          ++counts["DeltaCsgoUserCmdPb"];
        }
      }
    }
  }
}

TEST(MessageRegistryTest, EveryMessageOfTheRecordingsReencodesByteForByte) {
  const std::filesystem::path dir = vantora::testing::recordings_dir();
  const char* files[] = {"14090.dem", "14132.dem", "14150_ag2.dem"};
  // Only the first file decides whether to skip; if it exists, a missing later one fails the size
  // check below.
  if (!std::filesystem::exists(dir / files[0])) GTEST_SKIP() << "recordings not present in " << dir;
  std::map<std::string, int> counts;
  for (const char* file : files) {
    SCOPED_TRACE(file);
    std::ifstream in(dir / file, std::ios::binary);
    std::vector<uint8_t> demo((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(demo.size(), 16u);
    ASSERT_EQ(std::memcmp(demo.data(), "PBDEMS2\0", 8), 0);
    // Frames begin after a 16-byte header, of which only the eight-byte magic, including its zero
    // byte, is checked.
    wire::WireReader frames(std::span<const uint8_t>(demo).subspan(16));
    int frame = 0;
    while (!frames.at_end()) {
      auto command = static_cast<uint32_t>(frames.read_varint());
      frames.read_varint();  // tick
      std::span<const uint8_t> payload = frames.read_length_delimited();
      ASSERT_TRUE(frames.ok()) << "frame " << frame;
      // Declared outside the branch because payload points into it after decompression, and
      // decoded strings and bytes borrow from payload in turn.
      std::string buffer;
      if (command & 0x40) {
        ASSERT_TRUE(snappy::Uncompress(reinterpret_cast<const char*>(payload.data()), payload.size(), &buffer));
        payload = {reinterpret_cast<const uint8_t*>(buffer.data()), buffer.size()};
        // The lookup and the comparisons below need the bare number: 0x47 becomes 7.
        command &= ~0x40u;
      }
      const std::string where = std::string(file) + " frame " + std::to_string(frame++);
      const wire::MessageTable* table = demo_command_table(command);
      ASSERT_NE(table, nullptr) << where << " command " << command;
      expect_round_trip(*table, payload, where, counts);
      if (HasFatalFailure()) return;
      if (command == 7 || command == 8 || command == 13) {
        CDemoPacket packet;
        CDemoFullPacket full;
        // A full packet wraps its packet in an optional field, while commands 7 and 8 are the
        // packet itself; both end in the same bit stream.
        if (command == 13) {
          ASSERT_TRUE(decode(payload, full).has_value());
          if (full.packet && full.packet->data) walk_packet(full.packet->data->bytes(), where, counts);
        } else {
          ASSERT_TRUE(decode(payload, packet).has_value());
          if (packet.data) walk_packet(packet.data->bytes(), where, counts);
        }
        if (HasFatalFailure()) return;
      }
      if (command == 4) {  // send tables: a var-u32 length and a flattened-serializer message
        CDemoSendTables tables;
        ASSERT_TRUE(decode(payload, tables).has_value());
        wire::WireReader r(tables.data->bytes());
        std::span<const uint8_t> body = r.read_length_delimited();
        ASSERT_TRUE(r.ok());
        expect_round_trip(CSvcMsgFlattenedSerializer::kTable, body, where, counts);
      }
    }
  }
  // The walk must have met the messages that matter most, not silently skipped them.
  for (const char* name : {"CDemoFileHeader", "CDemoFileInfo", "CDemoPacket", "CDemoFullPacket", "CDemoStringTables",
                           "CDemoClassInfo", "CSVCMsg_FlattenedSerializer", "CSVCMsg_PacketEntities",
                           "CSVCMsg_ServerInfo", "CSVCMsg_CreateStringTable", "CSVCMsg_UpdateStringTable",
                           "CNETMsg_Tick", "CMsgSource1LegacyGameEvent", "CMsgSource1LegacyGameEventList"}) {
    // operator[] creates a zero count for a name never met, so a missing message fails by name.
    EXPECT_GT(counts[name], 0) << name;
  }
}

}  // namespace
}  // namespace tessel::proto
