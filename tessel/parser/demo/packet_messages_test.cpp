// Packet contents through the parser's decoding steps: message routing, string-table and
// game-event messages, and packet entities over a small hand-made schema.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tessel/event/game_event.h"
#include "tessel/parser/parser.h"
#include "tessel/parser/testing/demo_builder.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/game_event_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/field_path/field_path_codec.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::parser {
namespace {

using testing::DemoBuilder;
using testing::PacketBuilder;

// Records every notification of the packet path as one text line.
class PacketLog : public Observer {
 public:
  explicit PacketLog(Interests interests) : interests_(interests) {}
  Interests interests() const override { return interests_; }
  CallbackResult on_svc_message(const Context&, uint32_t t, std::span<const uint8_t> p) override {
    return add("svc" + std::to_string(t) + ":" + std::string(p.begin(), p.end()));
  }
  CallbackResult on_net_message(const Context&, uint32_t t, std::span<const uint8_t>) override {
    return add("net" + std::to_string(t));
  }
  CallbackResult on_base_user_message(const Context&, uint32_t t, std::span<const uint8_t>) override {
    return add("user" + std::to_string(t));
  }
  CallbackResult on_base_game_event(const Context&, uint32_t t, std::span<const uint8_t>) override {
    return add("ge" + std::to_string(t));
  }
  CallbackResult on_cs2_user_message(const Context&, uint32_t t, std::span<const uint8_t>) override {
    return add("cs2user" + std::to_string(t));
  }
  CallbackResult on_cs2_game_event(const Context&, uint32_t t, std::span<const uint8_t>) override {
    return add("cs2ge" + std::to_string(t));
  }
  CallbackResult on_game_event(const Context&, const event::GameEvent& e) override {
    std::string line = "event ";
    line.append(e.name());
    if (auto v = e.get_value("userid"); v.has_value()) {
      line.push_back(' ');
      line.append((*v)->debug());
    }
    return add(std::move(line));
  }
  CallbackResult on_string_table(const Context&, const string_table::StringTable& t,
                                 std::span<const int32_t> indexes) override {
    std::string line = "table ";
    line.append(t.name());
    for (int32_t i : indexes) {
      line.push_back(' ');
      line.append(std::to_string(i));
    }
    return add(line);
  }
  CallbackResult on_entity(const Context&, EntityEvent kind, const entity::Entity& e) override {
    // The enum value indexes this array directly, so the names have to stay in the order of
    // EntityEvent: 0 created, 1 updated, 2 deleted.
    static const char* kKinds[] = {"created", "updated", "deleted"};
    std::string line = std::string(kKinds[static_cast<int>(kind)]) + " " + std::to_string(e.index);
    // The value is added when the entity holds one; an entity created without a delta or a
    // baseline logs just "created 1".
    if (auto v = e.get_property("m_nValue"); v.has_value()) line += " value " + (*v)->display();
    return add(line);
  }

  std::vector<std::string> log;

 private:
  CallbackResult add(std::string line) {
    log.push_back(std::move(line));
    return {};
  }
  Interests interests_;
};

std::vector<uint8_t> text_bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A parser over an empty demo with one logging observer.
struct Harness {
  // demo is declared before parser and so is constructed first, which the parser needs because it
  // is built from demo.bytes(). The log handle is assigned last, once there is a parser to add the
  // observer to.
  explicit Harness(Interests interests) : demo(), parser(Parser::from_bytes(demo.bytes()).value()) {
    log = parser.add_observer(PacketLog(interests));
  }
  Status packet(const PacketBuilder& p) { return parser.dem_packet(p.packet()); }
  std::vector<std::string> lines() { return log->borrow()->log; }

  DemoBuilder demo;
  Parser parser;
  Shared<PacketLog> log;
};

// Entry stream of string-table entries: consecutive indexes, a key, a 17-bit-length value.
std::vector<uint8_t> entries(const std::vector<std::pair<std::string, std::string>>& rows) {
  // Nothing between the fields or rows is byte aligned. The row {"0", "alice"} takes 3 flag bits,
  // 8 for the key, 8 for its zero terminator, 1 value flag, 17 for the length 5 and 40 for the
  // text: 77 bits, so the next row starts in the middle of a byte.
  std::vector<uint8_t> out;
  stream::BitstreamWriter w(out);
  for (const auto& [key, value] : rows) {
    // Rows get indexes 0, 1, 2 and so on from their position; the key text plays no part in that,
    // so {"3", "old"} as a first row has index 0.
    w.write_bit(true);   // next index
    w.write_bit(true);   // key
    w.write_bit(false);  // no history
    w.write_bytes(text_bytes(key));
    w.write_bits(0, 8);
    w.write_bit(true);  // value
    w.write_bits(value.size(), 17);
    w.write_bytes(text_bytes(value));
  }
  w.finish();
  return out;
}

proto::CSvcMsgCreateStringTable create_table(std::string name,
                                             const std::vector<std::pair<std::string, std::string>>& rows) {
  proto::CSvcMsgCreateStringTable m;
  m.name = std::move(name);
  // The entry data has no end mark, so this count tells the decoder how many rows to take. It has
  // to match the rows written.
  m.num_entries = static_cast<int32_t>(rows.size());
  auto data = entries(rows);
  m.string_data = std::string(data.begin(), data.end());
  return m;
}

proto::CSvcMsgUpdateStringTable update_table(int32_t id, const std::vector<std::pair<std::string, std::string>>& rows) {
  proto::CSvcMsgUpdateStringTable m;
  m.table_id = id;
  m.num_changed_entries = static_cast<int32_t>(rows.size());
  auto data = entries(rows);
  m.string_data = std::string(data.begin(), data.end());
  return m;
}

TEST(PacketMessages, RoutingByMessageClass) {
  Harness h(Interests::SVC_MESSAGE | Interests::NET_MESSAGE | Interests::BASE_USER_MESSAGE |
            Interests::BASE_GAME_EVENT | Interests::CS2_USER_MESSAGE | Interests::CS2_GAME_EVENT);
  proto::CNetMsgTick tick;
  tick.tick = 77;
  PacketBuilder p;
  const auto raw = text_bytes("raw");
  // Types 2, 64 and 73 pass without an error but produce no line, although all six message
  // interests are set. The others are logged in packet order.
  p.message(41, raw).message(200, raw).message(2, raw).message(64, raw).message(73, raw).add(proto::net_Tick, tick);
  p.message(301, raw).message(452, raw).message(210, raw);
  {
    Status st = h.packet(p);
    ASSERT_TRUE(st.has_value()) << st.error().display();
  }
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"svc41:raw", "user200", "net4", "cs2user301", "cs2ge452", "ge210"}));
  EXPECT_EQ(h.parser.context().net_tick, 77u);
}

TEST(PacketMessages, NetTickIsKeptWithoutAnyInterest) {
  Harness h(Interests::empty());
  proto::CNetMsgTick tick;
  ASSERT_TRUE(h.packet(PacketBuilder().add(proto::net_Tick, tick)).has_value());
  EXPECT_EQ(h.parser.context().net_tick, 0u);                          // absent tick counts as 0
  ASSERT_TRUE(h.parser.dem_packet(proto::CDemoPacket()).has_value());  // no data, no messages
}

TEST(PacketMessages, MessageRunningPastThePacketFails) {
  Harness h(Interests::SVC_MESSAGE);
  std::vector<uint8_t> data;
  {
    stream::BitstreamWriter w(data);
    w.write_ubit_var(41);
    w.write_var_u32(50);  // 50 bytes announced, 2 follow
    w.write_bits(0xFFFF, 16);
  }
  proto::CDemoPacket packet;
  packet.data = std::string(data.begin(), data.end());
  Status s = h.parser.dem_packet(packet);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().kind(), ErrorKind::IoError);
  // The length is checked before the callback runs, so the cut message reaches no observer.
  EXPECT_TRUE(h.lines().empty());
}

TEST(PacketMessages, ServerInfoSetsWidthBuildAndTickInterval) {
  Harness h(Interests::empty());
  proto::CSvcMsgServerInfo info;
  info.max_classes = 1024;
  info.game_dir = "/srv/unknown12345/csgo";
  info.tick_interval = 1.0f / 128.0f;
  ASSERT_TRUE(h.packet(PacketBuilder().add(proto::svc_ServerInfo, info)).has_value());
  const Context& ctx = h.parser.context();
  // The width is the bit length of max_classes: 1024 needs 11 bits. A schema with max_classes 1
  // gives width 1, which is why the entity tests build EntityData with 1.
  EXPECT_EQ(ctx.class_id_width, 11u);
  EXPECT_EQ(ctx.game_build, 12345u);
  EXPECT_FLOAT_EQ(ctx.tick_interval, 1.0f / 128.0f);
}

TEST(StringTableMessages, CreateAndUpdateNotifyWithDecodedIndexes) {
  Harness h(Interests::STRING_TABLE_STATE | Interests::STRING_TABLE_ENTRIES);
  PacketBuilder p;
  p.add(proto::svc_CreateStringTable, create_table("userinfo", {{"0", "alice"}, {"1", "bob"}}));
  p.add(proto::svc_CreateStringTable, create_table("userinfo", {}));  // a second table of the same name
  // Id 0 is the first "userinfo". The second one has taken over the name but not the id, so this
  // update still reaches alice's table.
  p.add(proto::svc_UpdateStringTable, update_table(0, {{"0", "carol"}}));
  {
    Status st = h.packet(p);
    ASSERT_TRUE(st.has_value()) << st.error().display();
  }
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"table userinfo 0 1", "table userinfo", "table userinfo 0"}));

  const auto& tables = h.parser.context().string_tables;
  ASSERT_EQ(tables.size(), 2u);
  // Looking up by name gives the table created last, while the list keeps both in order of
  // creation.
  EXPECT_EQ(tables.find("userinfo")->id(), 1);
  const auto& first = tables.tables()[0];
  // An update changes the rows it lists and leaves the rest: row 0 goes from alice to carol and
  // row 1 stays bob.
  EXPECT_EQ(*first.rows()[0].value, text_bytes("carol"));
  EXPECT_EQ(*first.rows()[1].value, text_bytes("bob"));

  Status missing = h.packet(PacketBuilder().add(proto::svc_UpdateStringTable, update_table(5, {})));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().display(), "String table not found for the given id 5");
}

TEST(StringTableMessages, CompressedCreateData) {
  Harness h(Interests::STRING_TABLE_ENTRIES);
  auto message = create_table("EntityNames", {{"a", "xyz"}});
  std::vector<uint8_t> packed;
  stream::compress_block(message.string_data->bytes(), packed);
  message.string_data = std::string(packed.begin(), packed.end());
  message.data_compressed = true;
  ASSERT_TRUE(h.packet(PacketBuilder().add(proto::svc_CreateStringTable, message)).has_value());
  EXPECT_EQ(h.parser.context().string_tables.find("EntityNames")->rows()[0].key, "a");

  // data_compressed is still set from above, so these three bytes go to the decompressor and fail
  // there before any row is read.
  message.string_data = std::string("\xff\xff\xff", 3);
  Status broken = h.packet(PacketBuilder().add(proto::svc_CreateStringTable, message));
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().kind(), ErrorKind::SnapDecompress);
  EXPECT_EQ(h.parser.context().string_tables.size(), 1u);  // the broken table is discarded
}

TEST(StringTableMessages, EntityStateAloneAppliesOnlyBaselineUpdates) {
  Harness h(Interests::ENTITY_STATE);
  PacketBuilder p;
  p.add(proto::svc_CreateStringTable, create_table("userinfo", {{"0", "alice"}}));
  p.add(proto::svc_CreateStringTable, create_table("instancebaseline", {{"3", "old"}}));
  // Creates are applied to both tables, but this update is skipped without an error: with entity
  // state alone, "userinfo" keeps alice. The next one is applied because instance baselines feed
  // the creation of entities.
  p.add(proto::svc_UpdateStringTable, update_table(0, {{"0", "changed"}}));
  p.add(proto::svc_UpdateStringTable, update_table(1, {{"3", "new"}}));
  {
    Status st = h.packet(p);
    ASSERT_TRUE(st.has_value()) << st.error().display();
  }
  const Context& ctx = h.parser.context();
  EXPECT_EQ(*ctx.string_tables.tables()[0].rows()[0].value, text_bytes("alice"));
  // The row's key, read as a number, is the class id: key "3" sits at row index 0 but fills
  // baseline 3.
  EXPECT_EQ(*ctx.baselines.baselines.at(3), text_bytes("new"));
}

TEST(StringTableMessages, StringTablesFrame) {
  Harness h(Interests::STRING_TABLE_ENTRIES);
  ASSERT_TRUE(h.packet(PacketBuilder().add(proto::svc_CreateStringTable,
                                           create_table("instancebaseline", {{"1", "a"}, {"2", "b"}})))
                  .has_value());
  proto::CDemoStringTables frame;
  auto& table = frame.tables.emplace_back();
  table.table_name = "instancebaseline";
  auto& item = table.items.emplace_back();
  // The item has no data, which gives the row an empty value and not a null one, and still
  // registers a baseline for class 7.
  item.str = "7";
  // A frame finds its table by name, where packet updates use the id, and its items replace the
  // earlier rows "1" and "2".
  ASSERT_TRUE(h.parser.dem_string_tables(frame).has_value());
  const auto* t = h.parser.context().string_tables.find("instancebaseline");
  ASSERT_EQ(t->row_count(), 1u);  // cut to the frame's items
  EXPECT_EQ(t->rows()[0].key, "7");
  ASSERT_NE(t->rows()[0].value, nullptr);
  EXPECT_TRUE(t->rows()[0].value->empty());
  EXPECT_TRUE(h.parser.context().baselines.baselines.count(7));
  EXPECT_EQ(h.lines().size(), 1u);  // no notification for the frame

  frame.tables[0].table_name = "nope";
  Status s = h.parser.dem_string_tables(frame);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().display(), "String table not found for the given name nope");
}

proto::CSvcMsgGameEventList event_list() {
  proto::CSvcMsgGameEventList list;
  auto& d = list.descriptors.emplace_back();
  // The id ties the descriptor to events: death() uses 24 as well. Event keys carry a type and a
  // value but no name, so the name "userid" comes from this list.
  d.eventid = 24;
  d.name = "player_death";
  auto& key = d.keys.emplace_back();
  key.name = "userid";
  key.type = proto::kEventKeyShort;
  return list;
}

proto::CSvcMsgGameEvent death(int32_t userid) {
  proto::CSvcMsgGameEvent e;
  e.eventid = 24;
  auto& k = e.keys.emplace_back();
  k.type = proto::kEventKeyShort;
  k.val_short = userid;
  return e;
}

TEST(GameEventMessages, ListThenEvents) {
  Harness h(Interests::BASE_GAME_EVENT);
  ASSERT_TRUE(h.packet(PacketBuilder()
                           .add(proto::GE_Source1LegacyGameEventList, event_list())
                           .add(proto::GE_Source1LegacyGameEvent, death(3)))
                  .has_value());
  // Each message takes effect before the next one is handled, so a list and an event that needs it
  // can share a packet. The decoded event is reported before its raw message, which puts "event"
  // ahead of "ge207".
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"ge205", "event player_death Int(3)", "ge207"}));
  EXPECT_EQ(h.parser.context().game_events.size(), 1u);

  Harness without(Interests::SVC_MESSAGE);
  ASSERT_TRUE(without.packet(PacketBuilder().add(proto::GE_Source1LegacyGameEventList, event_list())).has_value());
  EXPECT_TRUE(without.parser.context().game_events.empty());
}

// A schema of one class "CTest" with one field (an int32 m_nValue by default), from real
// message encodings; server info comes first, as in the recordings.
void load_schema(Parser& parser, int32_t max_classes = 1, const char* type = "int32", const char* name = "m_nValue",
                 float tick_interval = 1.0f / 64.0f) {
  // The order of the three steps matters. Send tables take the tick interval from the context
  // while building serializers, and class info looks those serializers up by name, so each step
  // depends on the one before.
  proto::CSvcMsgServerInfo server;
  server.max_classes = max_classes;
  server.tick_interval = tick_interval;
  ASSERT_TRUE(parser.server_info(server).has_value());

  proto::CSvcMsgFlattenedSerializer flat;
  // The order here fixes the symbol indexes used below: 0 is the class name, 1 the field type and
  // 2 the field name.
  for (const char* s : {"CTest", type, name}) flat.symbols.emplace_back(std::string(s));
  auto& field = flat.fields.emplace_back();
  field.var_type_sym = 1;
  field.var_name_sym = 2;
  auto& ser = flat.serializers.emplace_back();
  ser.serializer_name_sym = 0;
  ser.fields_index = {0};
  std::vector<uint8_t> body = proto::encode(flat);
  std::vector<uint8_t> data;
  testing::append_var_u32(data, body.size());
  data.insert(data.end(), body.begin(), body.end());
  proto::CDemoSendTables tables;
  tables.data = std::string(data.begin(), data.end());
  ASSERT_TRUE(parser.dem_send_tables(tables).has_value());

  proto::CDemoClassInfo info;
  auto& cls = info.classes.emplace_back();
  cls.class_id = 0;
  cls.network_name = "CTest";
  ASSERT_TRUE(parser.dem_class_info(info).has_value());
}

// Packet-entities entry data written as the game writes it.
class EntityData {
 public:
  // width has to equal the parser's class_id_width, or the bits after the class id are misread.
  // zigzag is turned off for fields that are read as plain unsigned varints.
  explicit EntityData(uint32_t width, bool zigzag = true) : width_(width), zigzag_(zigzag), writer_(bytes_) {}
  EntityData& create(uint32_t step, uint32_t class_id, uint32_t serial, std::optional<int32_t> value) {
    head(step, 2);
    writer_.write_bits(class_id, width_);
    writer_.write_bits(serial, 17);
    writer_.write_var_u32(0);
    return delta(value);
  }
  EntityData& update(uint32_t step, std::optional<int32_t> value) {
    head(step, 0);
    return delta(value);
  }
  // An update of a message with visibility bits: bit 0 of `vis` set means no delta follows.
  EntityData& update_visible(uint32_t step, uint32_t vis, std::optional<int32_t> value) {
    head(step, 0);
    // These two bits are expected when the message sets has_pvs_vis_bits_deprecated, which
    // message() leaves unset; without it they would be read as the start of the path list.
    writer_.write_bits(vis, 2);
    return (vis & 1) != 0 ? *this : delta(value);
  }
  EntityData& leave(uint32_t step) { return head(step, 1); }
  EntityData& remove(uint32_t step) { return head(step, 3); }

  proto::CSvcMsgPacketEntities message() {
    writer_.finish();
    proto::CSvcMsgPacketEntities m;
    m.updated_entries = entries_;
    m.entity_data = std::string(bytes_.begin(), bytes_.end());
    return m;
  }

 private:
  EntityData& head(uint32_t step, uint32_t command) {
    // step is the number of indexes skipped since the previous entry: index = previous + 1 + step,
    // with previous starting at -1 in each message. Steps 0, 0, 0, 2 give 0, 1, 2 and 5. The
    // commands are 0 update, 1 leave, 2 create and 3 remove.
    writer_.write_ubit_var(step);
    writer_.write_bits(command, 2);
    ++entries_;
    return *this;
  }
  // Optionally sets field 0 (a zigzag var int), then ends the path list.
  EntityData& delta(std::optional<int32_t> value) {
    if (value) {
      EXPECT_TRUE(stream::write_transition(codec_, writer_, stream::FieldPath::start(), stream::FieldPath::of({0}))
                      .has_value());
    }
    // The end mark is written even when no field changes, since the decoder reads paths until it
    // meets it. Values follow after the whole path list.
    EXPECT_TRUE(stream::write_op(codec_, writer_, stream::FieldOp::EndOfPaths).has_value());
    // Zigzag keeps small negative numbers short: 7 is written as 14 and -2 as 3. The cast before
    // the shift keeps a negative value out of a signed left shift.
    if (value && zigzag_)
      writer_.write_var_u32((static_cast<uint32_t>(*value) << 1) ^ static_cast<uint32_t>(*value >> 31));
    if (value && !zigzag_) writer_.write_var_u32(static_cast<uint32_t>(*value));
    return *this;
  }

  uint32_t width_;
  bool zigzag_;
  std::vector<uint8_t> bytes_;
  stream::BitstreamWriter writer_;
  stream::FieldPathCodec codec_;
  int32_t entries_ = 0;
};

TEST(PacketEntities, CreateUpdateLeaveDelete) {
  Harness h(Interests::ENTITY_STATE | Interests::ENTITY_EVENTS);
  load_schema(h.parser);
  EntityData data(1);
  data.create(0, 0, 5, 7).create(0, 0, 6, std::nullopt).leave(0).create(2, 0, 1, -2);  // indexes 0, 1, 2, 5
  ASSERT_TRUE(h.parser.packet_entities(data.message()).has_value());
  EntityData next(1);
  next.update(1, 9).remove(3).create(0, 0, 2, 4);  // 1 updated, 5 deleted, 6 created
  ASSERT_TRUE(h.parser.packet_entities(next.message()).has_value());

  // The leave of index 2 gives no line, and the delete still shows the value -2, so observers are
  // told before the slot is cleared.
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"created 0 value 7", "created 1", "created 5 value -2",
                                                 "updated 1 value 9", "deleted 5 value -2", "created 6 value 4"}));
  const auto& entities = h.parser.context().entities;
  EXPECT_EQ(entities.slot(0).serial, 5u);
  EXPECT_FALSE(entities.slot(5).occupied());
  EXPECT_FALSE(entities.slot(2).occupied());  // the leave entry touched nothing
  // The counter staying at 0 shows that the decoder used the entry data to its end, a check that
  // reader and writer agree on the width of each part.
  EXPECT_EQ(h.parser.entity_decode_stats().messages_with_trailing_bits, 0u);
}

TEST(PacketEntities, VisibilityBitsPrecedeUpdatesWhenAnnounced) {
  Harness h(Interests::ENTITY_STATE | Interests::ENTITY_EVENTS);
  load_schema(h.parser);
  EntityData created(1);
  created.create(0, 0, 1, 1).create(0, 0, 1, 2);
  ASSERT_TRUE(h.parser.packet_entities(created.message()).has_value());
  EntityData updates(1);
  updates.update_visible(0, 1, std::nullopt).update_visible(0, 2, 5);  // 0: visibility only; 1: delta
  auto message = updates.message();
  // Entity 0 has vis 1, so bit 0 is set, no delta is read and no update is reported. Entity 1 has
  // vis 2, bit 0 is clear, and its delta sets 5.
  message.has_pvs_vis_bits_deprecated = 1;
  ASSERT_TRUE(h.parser.packet_entities(message).has_value());
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"created 0 value 1", "created 1 value 2", "updated 1 value 5"}));
  EXPECT_EQ(h.parser.entity_decode_stats().messages_with_trailing_bits, 0u);
}

TEST(PacketEntities, NewEntitiesStartFromTheInstanceBaseline) {
  Harness h(Interests::ENTITY_STATE | Interests::ENTITY_EVENTS);
  load_schema(h.parser);
  std::vector<uint8_t> baseline;
  {
    // A baseline has the layout of an entity's own delta: field paths, the end mark, then values.
    stream::BitstreamWriter w(baseline);
    stream::FieldPathCodec codec;
    ASSERT_TRUE(stream::write_transition(codec, w, stream::FieldPath::start(), stream::FieldPath::of({0})).has_value());
    ASSERT_TRUE(stream::write_op(codec, w, stream::FieldOp::EndOfPaths).has_value());
    w.write_var_u32(6);  // zigzag 3
  }
  h.parser.context().baselines.add_baseline(0, std::make_shared<const std::vector<uint8_t>>(baseline));
  EntityData data(1);
  // The baseline is applied first and the entity's delta over it, so the entity without a delta
  // keeps 3 and the other ends at 8.
  data.create(0, 0, 1, std::nullopt).create(0, 0, 1, 8);
  ASSERT_TRUE(h.parser.packet_entities(data.message()).has_value());
  EXPECT_EQ(h.lines(), (std::vector<std::string>{"created 0 value 3", "created 1 value 8"}));
}

TEST(PacketEntities, SimulationTimeUsesTheServersTickInterval) {
  Harness h(Interests::ENTITY_STATE);
  load_schema(h.parser, 1, "float32", "m_flSimulationTime", 1.0f / 128.0f);
  // The field name selects the Simtime encoder, which reads an unsigned tick count. With zigzag,
  // 64 would be written as 128 and decode to 1.0.
  EntityData data(1, /*zigzag=*/false);
  data.create(0, 0, 1, 64);  // 64 ticks
  ASSERT_TRUE(h.parser.packet_entities(data.message()).has_value());
  auto v = h.parser.context().entities.slot(0).get_property("m_flSimulationTime");
  ASSERT_TRUE(v.has_value()) << v.error().display();
  // 64 ticks * 1/128 = 0.5; at load_schema()'s default interval of 1/64 it would be 1.0. The
  // factors are powers of two, so the exact comparison holds.
  EXPECT_EQ(**v, entity::FieldValue(0.5f));
}

TEST(PacketEntities, ContextQueriesOverDecodedBaselines) {
  Harness h(Interests::ENTITY_STATE);
  const Context& ctx = h.parser.context();
  EXPECT_NE(ctx.display().find("Tick"), std::string::npos);
  EXPECT_NE(ctx.display().find("4294967295"), std::string::npos);
  load_schema(h.parser);
  EXPECT_FALSE(ctx.baseline_fields(0).has_value());  // nothing decoded yet
  EntityData data(1);
  // Creating the first entity of a class is what decodes its baseline, so the query below starts
  // to succeed without any baseline having been supplied.
  data.create(0, 0, 1, 5);
  ASSERT_TRUE(h.parser.packet_entities(data.message()).has_value());

  auto fields = ctx.baseline_fields(0);
  ASSERT_TRUE(fields.has_value());
  ASSERT_EQ(fields->size(), 1u);
  EXPECT_EQ((*fields)[0].name, "m_nValue");
  EXPECT_EQ((*fields)[0].value, nullptr);  // the class had no raw baseline: empty state
  EXPECT_FALSE(ctx.baseline_fields(1).has_value());
  EXPECT_FALSE(ctx.baseline_fields(-1).has_value());
  auto listed = ctx.baseline_entities();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].class_name, "CTest");

  const std::string text = ctx.display();
  for (const char* row : {"Classes", "Entities", "String Tables", "Net Tick", "Game Build"})
    EXPECT_NE(text.find(row), std::string::npos) << row;
}

TEST(PacketEntities, DesynchronisedStreamsFail) {
  struct Case {
    const char* name;
    std::function<void(EntityData&)> fill;
    ErrorKind kind;
    const char* text;
  };
  // The inputs can all be encoded and fail on their meaning: class id 1 fits the 1-bit width
  // although class 0 is the only one defined, and update(6) lands on index -1 + 1 + 6 = 6.
  const Case cases[] = {
      {"update of a never created slot", [](EntityData& d) { d.update(6, 1); }, ErrorKind::Entity,
       "No entities found at index 6"},
      {"create of an unknown class", [](EntityData& d) { d.create(0, 1, 1, std::nullopt); }, ErrorKind::Class,
       "Class not found for the given id 1"},
      {"index past the entity table", [](EntityData& d) { d.remove(16384); }, ErrorKind::Entity,
       "No entities found at index 16384"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(Interests::ENTITY_STATE);
    load_schema(h.parser);
    EntityData data(1);
    c.fill(data);
    Status s = h.parser.packet_entities(data.message());
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind(), c.kind);
    EXPECT_EQ(s.error().display(), c.text);
  }

  Harness h(Interests::ENTITY_STATE);
  load_schema(h.parser);
  EntityData data(1);
  data.create(0, 0, 1, 5);
  auto message = data.message();
  message.updated_entries = 40;  // more entries than the data holds: zero bits never pass
  // After the real entry, leftover zero bits can read as step 0 with command 0, an update of the
  // missing index 1. Otherwise the data runs out, so either error kind is accepted.
  Status s = h.parser.packet_entities(message);
  ASSERT_FALSE(s.has_value());
  EXPECT_TRUE(s.error().kind() == ErrorKind::IoError || s.error().kind() == ErrorKind::Entity) << s.error().display();
}

TEST(PacketEntities, DecodedOnlyWithEntityState) {
  // Asking for entity events does not switch decoding on by itself; without ENTITY_STATE the
  // message is passed on raw and slot 0 stays empty.
  Harness h(Interests::ENTITY_EVENTS | Interests::SVC_MESSAGE);
  load_schema(h.parser);
  EntityData data(1);
  data.create(0, 0, 1, 5);
  ASSERT_TRUE(h.packet(PacketBuilder().add(proto::svc_PacketEntities, data.message())).has_value());
  ASSERT_EQ(h.lines().size(), 1u);  // only the raw svc message
  EXPECT_FALSE(h.parser.context().entities.slot(0).occupied());
}

}  // namespace
}  // namespace tessel::parser
