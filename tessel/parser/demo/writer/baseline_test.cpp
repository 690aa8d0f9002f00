// Instance baseline rewriting: which items name a class, and what a rewritten blob holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tessel/entity/class.h"
#include "tessel/entity/field/field_reader.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/parser/demo/writer/testing/writer_test_support.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/memory_sinks.h"
#include "tests/support/recordings_dir.h"

namespace tessel::parser::demo::writer {
namespace {

using testing::Bytes;

// Returns every baseline value unchanged: each blob counts as rewritten and is encoded anew.
class EchoBaselines final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::ENTITY_FIELDS; }
  bool should_track_entity(const Context&, bool, const entity::Entity&) override { return false; }
  // Baselines are offered with is_update false, so they are accepted.
  bool should_rewrite_entity(const Context&, bool is_update, const entity::Entity&) override { return !is_update; }
  std::optional<entity::FieldValue> replace_entity_field(const Context&, bool, const entity::Entity&,
                                                         std::string_view, const entity::FieldValue& current) override {
    ++offered;
    // Any returned value counts as a replacement, even an equal one, which is what makes every
    // blob with an offered field come back as rewritten.
    return current;
  }
  int offered = 0;
};

// Turns a blob into "name=value" strings. The test compares these rather than bytes, since
// encoding a value anew need not give the same bits. Fields without a value are left out.
std::vector<std::string> values_of(const entity::Serializer& serializer, std::span<const uint8_t> blob) {
  entity::FieldReader reader;
  entity::FieldState state;
  stream::SliceReader bits(blob);
  EXPECT_TRUE(reader.read_fields(bits, serializer, state).has_value());
  std::vector<std::string> out;
  for (const auto& f : entity::list_fields(serializer, state))
    if (f.value) out.push_back(f.name + "=" + f.value->debug());
  return out;
}

TEST(InstanceBaselineTest, KeysNamingAClassAreRewrittenAndOthersLeftAlone) {
  const std::string path = vantora::testing::recordings_dir() + "/14132.dem";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no recordings in " << vantora::testing::recordings_dir();
  const Bytes input = testing::read_file(path);
  auto writer = DemoWriter::from_reader(std::make_unique<stream::MemorySource>(input),
                                        std::make_unique<stream::VectorSink>());
  ASSERT_TRUE(writer.has_value());
  auto handle = writer->add_rewriter(EchoBaselines());
  // The full run fills the context with the classes and baselines that the direct call further
  // down depends on.
  ASSERT_TRUE(writer->run().has_value());
  EXPECT_GT(handle->borrow()->offered, 0);

  // A class with a non-empty raw baseline.
  const Context& ctx = writer->context();
  int32_t class_id = -1;
  Bytes blob;
  for (const auto& [id, bytes] : ctx.baselines.baselines) {
    // Takes the smallest suitable id, so the choice doesn't depend on the map's order. Id 0 is
    // left out because the "-0" key built from it would not be a negative number.
    if (id > 0 && bytes && bytes->size() > 4 && static_cast<size_t>(id) < ctx.classes.size() &&
        (class_id < 0 || id < class_id)) {
      class_id = id;
      blob = *bytes;
    }
  }
  ASSERT_GT(class_id, 0);
  const std::string id = std::to_string(class_id);

  struct Case {
    std::string key;
    bool rewritten;
  };
  // For id 7, the keys "7", "+7" and "007" all name class 7. "-7" is negative, "7a" and " 7"
  // aren't plain numbers, and 99999999999 exceeds the 32-bit maximum of 2147483647. The last key
  // parses well but is one past the highest class id.
  const std::vector<Case> cases = {{id, true},         {"+" + id, true},  {"00" + id, true}, {"-" + id, false},
                                   {id + "a", false},  {" " + id, false}, {"", false},      {"99999999999", false},
                                   {std::to_string(ctx.classes.size()), false}};
  proto::CDemoStringTables message;
  auto& table = message.tables.emplace_back();
  table.table_name = proto::wire::ProtoBytes(std::string("instancebaseline"));
  for (const Case& c : cases) {
    auto& item = table.items.emplace_back();
    item.str = proto::wire::ProtoBytes(c.key);
    // Borrowed bytes start out unowned, so is_owned later shows whether the item was replaced. The
    // blob must outlive the message.
    item.data = proto::wire::ProtoBytes::borrow(std::span<const uint8_t>(blob));
  }
  table.items.emplace_back().str = proto::wire::ProtoBytes(id);  // no data: skipped
  auto& other = message.tables.emplace_back();
  // Differs from the real table name only in its capital letter. Key and data would qualify, so
  // only the exact name comparison keeps this item untouched.
  other.table_name = proto::wire::ProtoBytes(std::string("Instancebaseline"));
  other.items.emplace_back().str = proto::wire::ProtoBytes(id);
  other.items.back().data = proto::wire::ProtoBytes::borrow(std::span<const uint8_t>(blob));

  // Called directly on the finished writer, whose context still holds the classes.
  auto changed = writer->rewrite_instance_baselines(message.tables);
  ASSERT_TRUE(changed.has_value()) << changed.error().display();
  EXPECT_TRUE(*changed);
  const entity::Serializer& serializer = *ctx.classes.classes_by_id()[static_cast<size_t>(class_id)]->serializer;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE("key '" + cases[i].key + "'");
    const auto& item = message.tables[0].items[i];
    // Ownership tells a rewritten item from a skipped one; comparing values can't, because the
    // echo keeps them equal.
    EXPECT_EQ(item.data->is_owned(), cases[i].rewritten);
    // A rewritten blob re-encodes the same values; its path list is copied unchanged.
    EXPECT_EQ(values_of(serializer, item.data->bytes()), values_of(serializer, blob));
  }
  // The item without data must not gain any.
  EXPECT_FALSE(message.tables[0].items.back().data.has_value());
  EXPECT_FALSE(message.tables[1].items[0].data->is_owned());
}

}  // namespace
}  // namespace tessel::parser::demo::writer
