// Entity deltas and packet-entities entries of the builder read back through the project's
// field reader: every decoder kind and field model of the schema zoo, and the entry commands.
#include "tests/support/demo_builder/entity_encoder.h"

#include <gtest/gtest.h>

#include "tessel/entity/field/field_reader.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/demo_builder/schema_encoder.h"

namespace vantora::testing {
namespace {

using tessel::entity::FieldState;

// Shared fixture of the tests below: it builds the zoo script, encodes its serializers with the
// script's tick interval and picks out the one serializer the tests write and read with. The
// script is filled first because the encoding takes its input from there. The check is an EXPECT
// because a fatal assertion cannot be used in a constructor.
struct Zoo {
  Zoo() {
    script = schema_zoo();
    auto encoded = encode_schema(script.serializers, script.server.tick_interval);
    EXPECT_TRUE(encoded.has_value());
    schema = std::move(*encoded);
    serializer = schema.serializers.at("CVantoraZoo");
  }
  DemoScript script;
  EncodedSchema schema;
  std::shared_ptr<const tessel::entity::Serializer> serializer;
};

// Writes the zoo entity's fields as one delta, once for each path encoding, and reads the bytes
// back into an empty state. The result is compared with the state the encoder tracked while
// writing, not with the values of the script.
TEST(DeltaEncoder, EveryDecoderKindAndModelReadsBackAsTracked) {
  for (PathEncoding paths : {PathEncoding::GameOps, PathEncoding::Transitions}) {
    SCOPED_TRACE(paths == PathEncoding::GameOps ? "game ops" : "transitions");
    Zoo zoo;
    const std::vector<FieldAssign>& all = zoo.script.ticks[0].entities[0].fields;
    DeltaEncoder encoder;
    encoder.set_path_encoding(paths);
    FieldState written;
    std::vector<uint8_t> delta;
    {
      tessel::stream::BitstreamWriter w(delta);
      auto status = encoder.write_delta(*zoo.serializer, all, written, w);
      ASSERT_TRUE(status.has_value()) << status.error().display();
    }
    tessel::entity::FieldReader reader;
    FieldState read;
    tessel::stream::SliceReader bits(delta);
    auto status = reader.read_fields(bits, *zoo.serializer, read);
    ASSERT_TRUE(status.has_value()) << status.error().display();
    // Fewer than 8 bits may remain, which is the padding of the last byte: a delta of 13 bits
    // fills 2 bytes and leaves 3. A whole byte left over means that writer and reader disagree on
    // the length.
    EXPECT_LT(bits.bits_remaining(), 8u) << "the delta has bits nobody reads";

    const auto expected = named_values(*zoo.serializer, written);
    const auto actual = named_values(*zoo.serializer, read);
    // The loop below walks the expected names only, so this count is what catches a field that the
    // reader made up.
    EXPECT_EQ(actual.size(), all.size());
    for (const auto& [name, value] : expected) {
      SCOPED_TRACE(name);
      // Looked up with find, so that a missing field fails under its own name in the trace instead
      // of throwing.
      auto it = actual.find(name);
      ASSERT_NE(it, actual.end());
      EXPECT_EQ(it->second.debug(), value.debug());
    }
    // Exactly representable values come back unchanged; the tracked state holds the others as read.
    EXPECT_EQ(actual.at("m_nS16").debug(), FieldValue(int16_t{-30000}).debug());
    // A nested name joins its parts with dots, and an element of a list is a four-digit index:
    // "m_Items.0001" is the element at index 1, reached before the field below it.
    EXPECT_EQ(actual.at("m_pRules.m_szWeapon").debug(), FieldValue(std::string("weapon_ak47")).debug());
    EXPECT_EQ(actual.at("m_Items.0001.m_pDetail.m_nLevel").debug(), FieldValue(int16_t{-3}).debug());
    EXPECT_EQ(actual.at("m_hVector").debug(), FieldValue(uint32_t{3}).debug());
  }
}

// A snapshot is written from the tracked state alone, so a reader that starts empty must end with
// the same fields. The first delta serves only to fill that state; its bytes are not read back.
TEST(DeltaEncoder, SnapshotRecreatesTheState) {
  Zoo zoo;
  DeltaEncoder encoder;
  FieldState state;
  std::vector<uint8_t> first;
  {
    tessel::stream::BitstreamWriter w(first);
    ASSERT_TRUE(encoder.write_delta(*zoo.serializer, zoo.script.ticks[0].entities[0].fields, state, w).has_value());
  }
  std::vector<uint8_t> snapshot;
  {
    tessel::stream::BitstreamWriter w(snapshot);
    ASSERT_TRUE(encoder.write_snapshot(*zoo.serializer, state, w).has_value());
  }
  tessel::entity::FieldReader reader;
  FieldState read;
  tessel::stream::SliceReader bits(snapshot);
  ASSERT_TRUE(reader.read_fields(bits, *zoo.serializer, read).has_value());
  const auto a = named_values(*zoo.serializer, state);
  const auto b = named_values(*zoo.serializer, read);
  // With equal sizes, finding each name of one map in the other proves that both hold the same
  // names, so one loop is enough.
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [name, value] : a) EXPECT_EQ(b.at(name).debug(), value.debug()) << name;
}

// The first two cases fail on the field name, the last two on the kind of the value. Each case
// gets its own encoder and state, so a refused assignment cannot affect the next case.
TEST(DeltaEncoder, RejectsNamesAndValuesTheSchemaDoesNotTake) {
  Zoo zoo;
  struct Case {
    const char* name;
    FieldAssign assign;
  };
  const Case cases[] = {
      {"unknown field", {"m_nNoSuchField", FieldValue(int32_t{1}), 0}},
      {"segment after a simple field", {"m_nS32.0001", FieldValue(int32_t{1}), 0}},
      {"wrong kind for a vector", {"m_vecCoord", FieldValue(1.0f), 0}},
      {"wrong kind for an integer", {"m_nS32", FieldValue(std::string("x")), 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeltaEncoder encoder;
    FieldState state;
    std::vector<uint8_t> delta;
    tessel::stream::BitstreamWriter w(delta);
    auto status = encoder.write_delta(*zoo.serializer, std::vector<FieldAssign>{c.assign}, state, w);
    EXPECT_FALSE(status.has_value());
  }
}

// Reads the entries of one message as the packet-entities reader does.
struct Entry {
  uint32_t index;
  uint32_t command;
  // The class id and serial are read for a create only (command 2) and stay 0 for the other
  // commands.
  uint32_t class_id = 0;
  uint32_t serial = 0;
  // Set for an update whose visibility bits say that no field delta follows.
  bool visibility_only = false;
};
// The width and vis_bits arguments must equal those the encoder was built with, since the message
// does not state them and a wrong one shifts every later bit. Field values are decoded into a
// state that lives for one entry: this moves the reader on and proves that the delta parses, but
// the values are not returned.
std::vector<Entry> read_entries(const std::vector<uint8_t>& data, int32_t count, uint32_t width, bool vis_bits,
                                const tessel::entity::Serializer& serializer) {
  std::vector<Entry> out;
  tessel::stream::SliceReader r(data);
  tessel::entity::FieldReader fields;
  // An entry stores the distance to the previous index less one. Starting at -1 lets index 0 be
  // stored as 0: the indexes 0, 1 and 9 are stored as 0, 0 and 7.
  int64_t index = -1;
  for (int32_t i = 0; i < count; ++i) {
    index += r.read_ubit_var() + 1;
    Entry e{static_cast<uint32_t>(index), static_cast<uint32_t>(r.read_bits(2))};
    FieldState state;
    if (e.command == 2) {
      // The create header has a fixed order: class id in width bits, serial in 17 bits, then a
      // varint. The varint is not checked, but it has to be consumed or the field delta would
      // start at the wrong bit.
      e.class_id = static_cast<uint32_t>(r.read_bits(width));
      e.serial = static_cast<uint32_t>(r.read_bits(17));
      r.read_var_u32();
      EXPECT_TRUE(fields.read_fields(r, serializer, state).has_value());
    } else if (e.command == 0) {
      // The two bits exist only in messages with visibility bits; otherwise the test stops at
      // vis_bits and consumes nothing. A set low bit means that the entry ends here.
      if (vis_bits && (r.read_bits(2) & 1u) != 0) {
        e.visibility_only = true;
      } else {
        EXPECT_TRUE(fields.read_fields(r, serializer, state).has_value());
      }
    }
    // Commands 1 and 3 have nothing after their two command bits, so they arrive here without a
    // further read.
    out.push_back(e);
  }
  // Checked once after the loop: an entry read with the wrong length misaligns those after it,
  // which shows as a failed read or as leftover bits.
  EXPECT_TRUE(r.ok());
  EXPECT_LT(r.bits_remaining(), 8u);
  return out;
}

// Takes one encoder through several messages. The order of the steps matters, because each message
// is encoded against the slots that the earlier ones filled, changed or freed.
TEST(PacketEntitiesEncoder, EntryCommandsIndexStepsAndSlotReuse) {
  Zoo zoo;
  std::vector<EntityClass> classes = {{0, "CVantoraZoo", zoo.serializer, {}}};
  for (bool vis_bits : {false, true}) {
    SCOPED_TRACE(vis_bits ? "with visibility bits" : "without visibility bits");
    PacketEntitiesEncoder encoder(classes, 3, vis_bits);
    std::vector<uint8_t> data;
    // Out of order on purpose: entries are written by ascending index.
    std::vector<EntityOp> creates = {{EntityOpKind::Create, 9, "CVantoraZoo", 5, {{"m_nU8", FieldValue(uint8_t{9}), 0}}},
                                     {EntityOpKind::Create, 0, "CVantoraZoo", 131071, {}},
                                     {EntityOpKind::Create, 1, "CVantoraZoo", 2, {}}};
    auto count = encoder.encode(creates, data);
    ASSERT_TRUE(count.has_value());
    auto entries = read_entries(data, *count, 3, vis_bits, *zoo.serializer);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].index, 0u);
    // 131071 is 2^17 - 1, the largest serial that fits the 17 bits of the entry.
    EXPECT_EQ(entries[0].serial, 131071u);
    EXPECT_EQ(entries[1].index, 1u);
    EXPECT_EQ(entries[2].index, 9u);
    EXPECT_EQ(entries[2].command, 2u);

    std::vector<EntityOp> changes = {{EntityOpKind::Update, 9, "", 0, {{"m_nU8", FieldValue(uint8_t{10}), 0}}},
                                     {EntityOpKind::Delete, 1, "", 0, {}},
                                     {EntityOpKind::Leave, 0, "", 0, {}}};
    // The same buffer is passed again and read from its start, so encode has to replace the old
    // bytes and not append to them.
    count = encoder.encode(changes, data);
    ASSERT_TRUE(count.has_value());
    entries = read_entries(data, *count, 3, vis_bits, *zoo.serializer);
    ASSERT_EQ(entries.size(), 3u);
    // Sorted by index, the changes come out as leave (index 0, command 1), delete (index 1,
    // command 3) and update (index 9, command 0), the reverse of their order in the script.
    EXPECT_EQ(entries[0].command, 1u);
    EXPECT_EQ(entries[1].command, 3u);
    EXPECT_EQ(entries[2].command, 0u);
    EXPECT_FALSE(entries[2].visibility_only);
    // An update without fields: visibility only where the message carries visibility bits,
    // else an empty delta.
    count = encoder.encode(std::vector<EntityOp>{{EntityOpKind::Update, 9, "", 0, {}}}, data);
    ASSERT_TRUE(count.has_value());
    entries = read_entries(data, *count, 3, vis_bits, *zoo.serializer);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].visibility_only, vis_bits);
    EXPECT_FALSE(encoder.slot(1).occupied);
    // The update without fields did not touch the tracked state: the 10 of the message before it
    // is still there.
    EXPECT_EQ(named_values(*zoo.serializer, encoder.slot(9).state).at("m_nU8").debug(), FieldValue(uint8_t{10}).debug());

    // The freed slot takes a new entity with a new serial.
    count = encoder.encode(std::vector<EntityOp>{{EntityOpKind::Create, 1, "CVantoraZoo", 3, {}}}, data);
    ASSERT_TRUE(count.has_value());
    EXPECT_TRUE(encoder.slot(1).occupied);
    EXPECT_EQ(encoder.slot(1).serial, 3u);
    count = encoder.encode_snapshot(data);
    ASSERT_TRUE(count.has_value());
    // The three entities are 0, 1 and 9. Index 0 counts although it has left: unlike a delete, a
    // leave keeps the slot.
    EXPECT_EQ(*count, 3);
    EXPECT_EQ(read_entries(data, *count, 3, vis_bits, *zoo.serializer).size(), 3u);
  }
}

// Each case starts from an encoder without entities, so index 4 is empty until an op of the same
// case creates it. A second entry for one index cannot be expressed at all, since a reader moves
// on by at least 1 per entry.
TEST(PacketEntitiesEncoder, RefusesEntriesAReaderCouldNotFollow) {
  Zoo zoo;
  std::vector<EntityClass> classes = {{0, "CVantoraZoo", zoo.serializer, {}}};
  struct Case {
    const char* name;
    std::vector<EntityOp> ops;
  };
  const Case cases[] = {
      {"update of an empty slot", {{EntityOpKind::Update, 4, "", 0, {}}}},
      {"unknown class", {{EntityOpKind::Create, 4, "CNoSuchClass", 1, {}}}},
      {"two entries for one index", {{EntityOpKind::Create, 4, "CVantoraZoo", 1, {}}, {EntityOpKind::Delete, 4, "", 0, {}}}},
      {"index past the table", {{EntityOpKind::Create, 8192, "CVantoraZoo", 1, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PacketEntitiesEncoder encoder(classes, 1, false);
    std::vector<uint8_t> data;
    auto count = encoder.encode(c.ops, data);
    ASSERT_FALSE(count.has_value());
    EXPECT_EQ(count.error().kind(), tessel::ErrorKind::IoError);
  }
}

}  // namespace
}  // namespace vantora::testing
