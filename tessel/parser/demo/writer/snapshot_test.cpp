/*
 * Checks the snapshot encoder on an empty context and on a recording parsed to its end. The second
 * test decodes the produced bytes by hand, entry by entry, and compares each with the live entity
 * in the same slot. That loop mirrors the encoder's layout (index gap, command, class id, serial,
 * varint, fields), so the two have to change together.
 */
#include "tessel/parser/demo/writer/snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tessel/entity/class.h"
#include "tessel/entity/container.h"
#include "tessel/entity/field/field_reader.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tests/support/recordings_dir.h"

namespace tessel::parser::demo::writer {
namespace {

// Overrides no callback: it is registered for its ENTITY_STATE interest alone. It is distinct from
// entity::Entities, the slot container used below.
class Entities final : public Observer {
 public:
  Interests interests() const override { return Interests::ENTITY_STATE; }
};

// Reduces a state to "name=value" strings, so a mismatch prints readable fields. Fields without a
// value are left out, as the snapshot does not carry them.
std::vector<std::string> valued_fields(const entity::Serializer& serializer, const entity::FieldState& state) {
  std::vector<std::string> out;
  for (const entity::EntityField& f : entity::list_fields(serializer, state)) {
    if (f.value != nullptr) out.push_back(f.name + "=" + f.value->debug());
  }
  return out;
}

TEST(SnapshotTest, EmptyModelGivesEmptyData) {
  Context ctx;
  proto::CSvcMsgPacketEntities message;
  // Both fields are preset to tell them apart afterwards: max_entries has to survive, delta_from
  // has to be cleared.
  message.max_entries = 42;
  message.delta_from = 7;
  auto count = materialize_full_packet_entities(ctx, message);
  ASSERT_TRUE(count.has_value());
  EXPECT_EQ(*count, 0u);
  EXPECT_TRUE(message.entity_data && message.entity_data->empty());
  EXPECT_EQ(message.updated_entries, std::optional<int32_t>(0));
  EXPECT_EQ(message.legacy_is_delta, std::optional<bool>(false));
  EXPECT_FALSE(message.delta_from.has_value());
  EXPECT_EQ(message.max_entries, std::optional<int32_t>(42));
}

// The snapshot of a parsed recording, read back as creations, gives every entity with the
// same class, serial and field values.
TEST(SnapshotTest, RecordingModelReadsBackAsCreations) {
  const std::string path = vantora::testing::recordings_dir() + "/14090.dem";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no recordings in " << vantora::testing::recordings_dir();
  auto parser = Parser::from_file(path);
  ASSERT_TRUE(parser.has_value());
  parser->add_observer(Entities());
  ASSERT_TRUE(parser->run_to_end().has_value());
  const Context& ctx = parser->context();

  proto::CSvcMsgPacketEntities message;
  auto count = materialize_full_packet_entities(ctx, message);
  ASSERT_TRUE(count.has_value()) << count.error().display();
  // Keeps the comparison loop from passing on a nearly empty model.
  ASSERT_GT(*count, 10u);

  stream::SliceReader reader(message.entity_data->bytes());
  entity::FieldReader fields;
  // Starts at all ones so that adding the gap plus one wraps: a first gap of 0 gives index 0, a
  // first gap of 5 gives 5.
  uint64_t index = static_cast<uint64_t>(-1);
  size_t compared = 0;
  for (size_t n = 0; n < *count; ++n) {
    index += static_cast<uint64_t>(reader.read_ubit_var()) + 1;
    ASSERT_EQ(reader.read_bits(2), 2u);
    const uint32_t class_id = static_cast<uint32_t>(reader.read_bits(ctx.class_id_width));
    const uint32_t serial = static_cast<uint32_t>(reader.read_bits(17));
    (void)reader.read_var_u32();
    ASSERT_LT(index, entity::Entities::kSlotCount);
    const entity::Entity& e = ctx.entities.slot(index);
    ASSERT_TRUE(e.occupied());
    EXPECT_EQ(class_id, static_cast<uint32_t>(e.entity_class->id));
    EXPECT_EQ(serial, e.serial);
    // A fresh state per entity means that a value found in it can only have come from the snapshot
    // bytes.
    entity::FieldState state;
    const Status read = fields.read_fields(reader, e.serializer(), state);
    ASSERT_TRUE(read.has_value()) << read.error().display() << " in " << e.entity_class->name;
    EXPECT_EQ(valued_fields(e.serializer(), state), valued_fields(e.serializer(), e.state)) << e.entity_class->name;
    ++compared;
  }
  EXPECT_TRUE(reader.ok());
  // Less than one byte may remain, which is the padding after the last entry.
  EXPECT_LT(reader.bits_remaining(), 8u);
  EXPECT_EQ(compared, *count);
}

}  // namespace
}  // namespace tessel::parser::demo::writer
