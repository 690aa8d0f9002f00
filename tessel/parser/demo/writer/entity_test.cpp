// Entity field rewriting end to end on the real recordings: replaced and injected fields
// reach a parse of the output, nothing else changes, and the writer's model matches it.
#include "tessel/parser/demo/writer/entity.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "tessel/entity/class.h"
#include "tessel/entity/container.h"
#include "tessel/entity/field/field_reader.h"
#include "tessel/entity/testing/schema_builder.h"
#include "tessel/parser/demo/writer/packet_entities.h"
#include "tessel/stream/field_path/field_path_codec.h"
#include "tessel/stream/writer/bitstream_writer.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/parser/demo/writer/testing/writer_test_support.h"
#include "tessel/stream/reader/byte_source.h"
#include "tessel/stream/writer/memory_sinks.h"
#include "tests/support/recordings_dir.h"

namespace tessel::parser::demo::writer {
namespace {

using testing::Bytes;
using testing::read_file;

const char* const kRecordings[] = {"14090.dem", "14132.dem", "14150_ag2.dem"};
constexpr std::string_view kController = "CCSPlayerController";
constexpr std::string_view kName = "m_iszPlayerName";

std::string recording(const char* name) { return vantora::testing::recordings_dir() + "/" + name; }

// Has no callbacks; it is registered for its interests alone, which make the parser maintain the
// entity state that the snapshots read.
class EntityState final : public Observer {
 public:
  Interests interests() const override { return Interests::ENTITY_STATE | Interests::STRING_TABLE_STATE; }
};

// Runs the parser over `demo` and hands its final model to `check`.
void with_parsed(const Bytes& demo, const std::function<void(const Context&)>& check) {
  auto parser = Parser::from_bytes(demo);
  // A failed ASSERT leaves only this helper, not the calling test. `check` is then never called
  // and the caller's snapshot stays empty.
  ASSERT_TRUE(parser.has_value()) << parser.error().display();
  parser->add_observer(EntityState());
  Status status = parser->run_to_end();
  ASSERT_TRUE(status.has_value()) << status.error().display();
  check(parser->context());
}

// Field values of every occupied slot by (slot, dotted name); texts of the values.
using Snapshot = std::map<std::pair<uint32_t, std::string>, std::string>;
// Turns the model into plain text, so that two models can be compared without keeping both parsers
// alive.
Snapshot snapshot(const Context& ctx) {
  Snapshot out;
  for (size_t i = 0; i < entity::Entities::kSlotCount; ++i) {
    const entity::Entity& e = ctx.entities.slot(i);
    if (!e.occupied()) continue;
    // '#class' is a made-up key next to the field names. The serial in its value reveals a slot
    // that was freed and taken by another entity of the same class.
    out[{static_cast<uint32_t>(i), "#class"}] = e.entity_class->name + "/" + std::to_string(e.serial);
    for (const entity::EntityField& f : e.fields()) {
      if (f.value != nullptr) out[{static_cast<uint32_t>(i), f.name}] = f.value->debug();
    }
  }
  return out;
}

// Differences between two snapshots, as readable lines.
std::vector<std::string> diff(const Snapshot& a, const Snapshot& b) {
  // The first pass finds missing and changed entries, the second those that exist only in `b`. An
  // empty result therefore means the snapshots are equal.
  std::vector<std::string> out;
  for (const auto& [key, value] : a) {
    auto it = b.find(key);
    if (it == b.end()) out.push_back(std::to_string(key.first) + " " + key.second + " missing");
    else if (it->second != value)
      out.push_back(std::to_string(key.first) + " " + key.second + ": " + value + " -> " + it->second);
  }
  for (const auto& [key, value] : b) {
    if (!a.count(key)) out.push_back(std::to_string(key.first) + " " + key.second + " added");
  }
  return out;
}

// Gives every controller the same name, in creations and updates alike, so no later delta can
// bring an original name back.
class RenameControllers final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::ENTITY_FIELDS; }
  std::optional<entity::FieldValue> replace_entity_field(const Context&, bool is_update, const entity::Entity& e,
                                                         std::string_view field, const entity::FieldValue&) override {
    if (e.entity_class->name != kController || field != kName) return std::nullopt;
    ++(is_update ? updates : creations);
    return entity::FieldValue(std::string("Renamed"));
  }
  int creations = 0, updates = 0;
};

// Holds both the bytes written and the model the writer ended with, so a test can check that the
// two agree.
struct Outcome {
  Bytes output;
  Snapshot writer_model;
};

// Registers one rewriter, runs the writer to the end and takes it apart. The handle, when asked
// for, outlives the writer and gives access to the rewriter's counters.
template <typename R>
Outcome rewrite(const Bytes& input, R rewriter, std::shared_ptr<SharedCell<R>>* handle = nullptr) {
  auto writer = DemoWriter::from_reader(std::make_unique<stream::MemorySource>(input),
                                        std::make_unique<stream::VectorSink>());
  EXPECT_TRUE(writer.has_value());
  // EXPECT does not stop a function, and ASSERT cannot be used in one that returns a value, so the
  // early return is explicit.
  if (!writer.has_value()) return {};
  auto cell = writer->add_rewriter(std::move(rewriter));
  if (handle) *handle = cell;
  Status status = writer->run();
  EXPECT_TRUE(status.has_value()) << status.error().display();
  auto [parser, sink] = std::move(*writer).into_parts();
  // The snapshot is text, so it stays valid after the parser goes away at the end of this
  // function.
  return {static_cast<stream::VectorSink&>(*sink).take(), snapshot(parser.context())};
}

class EntityRewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(recording(kRecordings[0]))) GTEST_SKIP() << "no recordings in " << vantora::testing::recordings_dir();
  }
};

// Parses input and output separately, applies the expected rename to the input's snapshot and then
// demands that no difference is left.
TEST_F(EntityRewriteTest, ReplacedFieldReachesTheOutputAndNothingElseChanges) {
  for (const char* file : kRecordings) {
    SCOPED_TRACE(file);
    const Bytes input = read_file(recording(file));
    std::shared_ptr<SharedCell<RenameControllers>> handle;
    Outcome out = rewrite(input, RenameControllers(), &handle);
    // Without at least one controller offered at creation, the recording would not exercise the
    // rename.
    EXPECT_GT(handle->borrow()->creations, 0);

    Snapshot before, after;
    with_parsed(input, [&](const Context& ctx) { before = snapshot(ctx); });
    with_parsed(out.output, [&](const Context& ctx) { after = snapshot(ctx); });
    // Catches a parse that failed in the helper, which would otherwise leave nothing to compare.
    ASSERT_FALSE(before.empty());
    size_t renamed = 0;
    for (auto& [key, value] : after) {
      if (key.second != kName) continue;
      // Another class may have a field of the same name, so the class entry of the same slot
      // decides whether this one counts.
      auto cls = after.find({key.first, "#class"});
      // Searching backwards from position 0 tests for a prefix. The slash ends the class name, so
      // a longer name that merely starts the same way does not match.
      if (cls == after.end() || cls->second.rfind(std::string(kController) + "/", 0) != 0) continue;
      EXPECT_EQ(value, entity::FieldValue(std::string("Renamed")).debug());
      before[key] = value;  // the one expected difference
      ++renamed;
    }
    EXPECT_GT(renamed, 0u);
    EXPECT_EQ(diff(before, after), std::vector<std::string>{});
    // The writer's own model is the model of its output.
    EXPECT_EQ(diff(after, out.writer_model), std::vector<std::string>{});
  }
}

// Adds the name field to the first update of each controller that does not carry it.
class InjectName final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::ENTITY_FIELDS; }
  // Called before the fields of an entity are offered, which makes it the place to clear the
  // per-entity flag. Without the reset, a name seen in one entity would block the injection into
  // the next.
  bool should_rewrite_entity(const Context&, bool, const entity::Entity& e) override {
    carried_name_ = false;
    return e.entity_class->name == kController;
  }
  std::optional<entity::FieldValue> replace_entity_field(const Context&, bool, const entity::Entity& e,
                                                         std::string_view field, const entity::FieldValue&) override {
    // Seeing the name here means the delta already carries it, and injecting a field that the
    // delta carries is an error.
    if (field == kName) {
      carried_name_ = true;
      injected.erase(e.index);  // a later delta sets the name again
    }
    return std::nullopt;
  }
  // Comes after all the fields of the delta have been offered, so carried_name_ is final by now.
  // Creations get nothing, and each entity index is served once.
  std::vector<FieldInjection> append_entity_fields(const Context&, bool is_update, const entity::Entity& e) override {
    if (!is_update || carried_name_ || done_.count(e.index)) return {};
    done_.insert(e.index);
    const std::string name = "Injected " + std::to_string(e.index);
    injected[e.index] = name;
    return {{std::string(kName), entity::FieldValue(name)}};
  }
  // Names expected to survive to the end of the recording, by entity index; an entry is removed
  // when the input sets the name again.
  std::map<uint32_t, std::string> injected;

 private:
  bool carried_name_ = false;
  // Indexes already served. Kept apart from `injected`, whose entries can disappear, so that a
  // removed entry does not lead to a second injection.
  std::set<uint32_t> done_;
};

TEST_F(EntityRewriteTest, InjectedFieldsReachTheOutput) {
  for (const char* file : kRecordings) {
    SCOPED_TRACE(file);
    const Bytes input = read_file(recording(file));
    std::shared_ptr<SharedCell<InjectName>> handle;
    Outcome out = rewrite(input, InjectName(), &handle);
    // Copied out, so the borrow does not last into the parsing below.
    const auto injected = handle->borrow()->injected;
    Snapshot after;
    with_parsed(out.output, [&](const Context& ctx) { after = snapshot(ctx); });
    size_t checked = 0;
    for (const auto& [index, name] : injected) {
      auto it = after.find({index, std::string(kName)});
      if (it == after.end()) continue;  // the entity was deleted later
      EXPECT_EQ(it->second, entity::FieldValue(name).debug());
      ++checked;
    }
    // Only this recording is required to have an injected name that lasts to the end. The others
    // may check none and still test that the models agree.
    if (std::string(file) == "14090.dem") {
      EXPECT_GT(checked, 0u);
    }
    EXPECT_EQ(diff(after, out.writer_model), std::vector<std::string>{});
  }
}


// Answers should_rewrite_entity with a fixed value and counts what it is asked.
class Gate final : public DemoRewriter {
 public:
  // Counts questions and offers separately, because the test needs to see a rewriter that was
  // asked but never offered a field.
  explicit Gate(bool answer) : answer_(answer) {}
  RewriteInterests interests() const override { return RewriteInterests::ENTITY_FIELDS; }
  bool should_rewrite_entity(const Context&, bool is_update, const entity::Entity&) override {
    ++(is_update ? asked_updates : asked_creations);
    return answer_;
  }
  std::optional<entity::FieldValue> replace_entity_field(const Context&, bool is_update, const entity::Entity&,
                                                         std::string_view, const entity::FieldValue&) override {
    ++(is_update ? offered_updates : offered_creations);
    return std::nullopt;
  }
  int asked_creations = 0, asked_updates = 0, offered_creations = 0, offered_updates = 0;

 private:
  bool answer_;
};

// Registers two gates with opposite answers, in both orders. One false answer is enough to leave
// the entity alone, and it also ends the questioning.
TEST_F(EntityRewriteTest, FirstFalseShouldRewriteDecides) {
  const Bytes input = read_file(recording("14132.dem"));
  for (bool first_answer : {true, false}) {
    SCOPED_TRACE(first_answer ? "true, then false" : "false, then true");
    auto writer = DemoWriter::from_reader(std::make_unique<stream::MemorySource>(input),
                                          std::make_unique<stream::VectorSink>());
    ASSERT_TRUE(writer.has_value());
    auto first = writer->add_rewriter(Gate(first_answer));
    auto second = writer->add_rewriter(Gate(!first_answer));
    ASSERT_TRUE(writer->run().has_value());
    auto [parser, sink] = std::move(*writer).into_parts();
    // With no entity opened for rewriting, the output has to equal the input exactly.
    EXPECT_TRUE(static_cast<stream::VectorSink&>(*sink).bytes() == input);
    const auto a = first->borrow();
    const auto b = second->borrow();
    // Baselines (is_update false) and entity updates alike: nobody is offered a field.
    EXPECT_GT(a->asked_creations, 0);
    EXPECT_GT(a->asked_updates, 0);
    EXPECT_EQ(a->offered_creations + a->offered_updates + b->offered_creations + b->offered_updates, 0);
    if (first_answer) {
      // After a true from the first gate the second must be asked too, so the counts match.
      EXPECT_EQ(b->asked_updates, a->asked_updates);
    } else {
      // After a false the matter is settled, so the second gate is never asked.
      EXPECT_EQ(b->asked_creations + b->asked_updates, 0);
    }
  }
}

// --- one delta, hand-built: fields m_a, m_b, m_c (uint32) of class CTest ---

struct Schema {
  std::shared_ptr<const entity::Serializer> serializer = entity::testing::serializer(
      {entity::testing::leaf("m_a", "uint32"), entity::testing::leaf("m_b", "uint32"),
       entity::testing::leaf("m_c", "uint32")});
  std::shared_ptr<const entity::Class> cls = std::make_shared<const entity::Class>(entity::Class{0, "CTest", serializer});

  // Returns a fresh entity with an empty state, so any value found later came from the delta or
  // from a rewriter.
  entity::Entity entity() const {
    entity::Entity e;
    e.entity_class = cls;
    e.index = 3;
    e.serial = 1;
    return e;
  }
};

constexpr uint64_t kMarker = 0b101;  // bits after the delta: the next entry of the message

// A delta setting m_a = 5 and m_b = 6, then the marker.
Bytes two_field_delta() {
  Bytes out;
  stream::BitstreamWriter w(out);
  stream::FieldPathCodec codec;
  EXPECT_TRUE(stream::write_transition(codec, w, stream::FieldPath::start(), stream::FieldPath::of({0})).has_value());
  EXPECT_TRUE(stream::write_transition(codec, w, stream::FieldPath::of({0}), stream::FieldPath::of({1})).has_value());
  // The path list has to be closed before the first value, because a reader collects the paths up
  // to this operation and then decodes one value for each.
  EXPECT_TRUE(stream::write_op(codec, w, stream::FieldOp::EndOfPaths).has_value());
  // Values follow in path order: 5 belongs to [0] and 6 to [1]. Each is below 128 and takes one
  // varint byte.
  w.write_var_u32(5);
  w.write_var_u32(6);
  // Stands in for whatever follows the delta. A rebuild that drops, adds or shifts bits would
  // spoil it.
  w.write_bits(kMarker, 3);
  w.finish();
  return out;
}

// Values of a rebuilt delta, and whether the marker follows it.
std::map<std::string, uint32_t> read_back(const Schema& schema, const Bytes& data, bool& marker) {
  entity::FieldReader reader;
  entity::FieldState state;
  stream::SliceReader bits(data);
  EXPECT_TRUE(reader.read_fields(bits, *schema.serializer, state).has_value());
  // Read straight after the last value, so it matches only if the rebuilt delta ends where it
  // should.
  marker = bits.read_bits(3) == kMarker;
  std::map<std::string, uint32_t> out;
  for (uint16_t i = 0; i < 3; ++i) {
    const auto path = stream::FieldPath::of({i});
    const entity::FieldState* node = state.get_state(path);
    // A field without a value is left out of the map, which lets the tests tell an absent field
    // from one set to zero.
    if (node && node->value()) out[*schema.serializer->get_name(path)] = *node->value()->strict_u32();
  }
  return out;
}

// Replaces the named fields with fixed values and adds fields; records what it was asked.
class Scripted final : public DemoRewriter {
 public:
  // With an empty replacement map and no additions it changes nothing and just records.
  Scripted(std::map<std::string, uint32_t> replace, std::vector<FieldInjection> add = {})
      : replace_(std::move(replace)), add_(std::move(add)) {}
  RewriteInterests interests() const override { return RewriteInterests::ENTITY_FIELDS; }
  std::optional<entity::FieldValue> replace_entity_field(const Context&, bool, const entity::Entity&,
                                                         std::string_view field, const entity::FieldValue&) override {
    // Recorded before the lookup, so fields the script does not replace are listed too.
    asked.emplace_back(field);
    auto it = replace_.find(std::string(field));
    if (it == replace_.end()) return std::nullopt;
    return entity::FieldValue(it->second);
  }
  std::vector<FieldInjection> append_entity_fields(const Context&, bool, const entity::Entity&) override {
    ++appends;
    return add_;
  }
  std::vector<std::string> asked;
  int appends = 0;

 private:
  std::map<std::string, uint32_t> replace_;
  std::vector<FieldInjection> add_;
};

// Calls rewrite_fields directly, without a DemoWriter or a recording. The edit lists stay in
// `state`, where a test can inspect them before passing them to rewrite_entity_data.
struct Harness {
  Schema schema;
  Context ctx;
  EntityRewriteState state;
  std::vector<RegisteredRewriter> rewriters;
  // Plain pointers to objects that `rewriters` owns. They stay valid when that vector grows,
  // because only the owning pointers move.
  std::vector<Scripted*> scripted;

  void add(Scripted r) {
    auto owned = std::make_unique<Scripted>(std::move(r));
    scripted.push_back(owned.get());
    rewriters.push_back({std::move(owned), RewriteInterests::ENTITY_FIELDS});
  }
  Status run(const Bytes& delta, entity::Entity& e, bool track, bool rewrite, uint64_t* end = nullptr) {
    stream::SliceReader reader(delta);
    Status s = rewrite_fields(EntityOffer{rewriters, ctx, state}, reader, true, e, track, rewrite);
    // Reported whatever the status, so it is also set after a failed run.
    if (end) *end = reader.bit_position();
    return s;
  }
};

// Both rewriters want m_b, and the first one registered gets it with 60, so 99 never appears. The
// second still gets to replace m_a, which the first one passed over.
TEST(EntityFieldsTest, FirstReplacementWinsAndOnlyReplacedValuesAreEncoded) {
  Harness h;
  h.add(Scripted({{"m_b", 60}}));
  h.add(Scripted({{"m_a", 50}, {"m_b", 99}}));
  const Bytes delta = two_field_delta();
  entity::Entity e = h.schema.entity();
  ASSERT_TRUE(h.run(delta, e, true, true).has_value());
  EXPECT_EQ(h.scripted[1]->asked, std::vector<std::string>{"m_a"});  // m_b went to the first
  ASSERT_EQ(h.state.replacements.size(), 2u);
  EXPECT_TRUE(h.state.injections.empty());
  // The replacement, not the 6 from the delta, is what the entity now holds.
  EXPECT_EQ(*e.get_property("m_b").value()->strict_u32(), 60u);

  auto rebuilt = rewrite_entity_data(delta, h.state);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().display();
  // The rebuild consumes the edits, so the state can serve the next message.
  EXPECT_TRUE(h.state.replacements.empty());
  bool marker = false;
  EXPECT_EQ(read_back(h.schema, *rebuilt, marker), (std::map<std::string, uint32_t>{{"m_a", 50}, {"m_b", 60}}));
  EXPECT_TRUE(marker);
}

// The delta sets m_a and m_b; the rewriter replaces m_b and adds m_c. All of it has to end up in
// one injection, with no separate replacement left over.
TEST(EntityFieldsTest, InjectionAbsorbsTheEntitysReplacements) {
  Harness h;
  h.add(Scripted({{"m_b", 60}}, {{"m_c", entity::FieldValue(uint32_t{7})}}));
  const Bytes delta = two_field_delta();
  entity::Entity e = h.schema.entity();
  ASSERT_TRUE(h.run(delta, e, true, true).has_value());
  ASSERT_TRUE(h.state.replacements.empty());
  ASSERT_EQ(h.state.injections.size(), 1u);
  const EntityFieldInjection& inj = h.state.injections[0];
  ASSERT_EQ(inj.input_fields.size(), 2u);
  // Without a replacement, the field keeps just its bit range in the input; the 5 is expected back
  // unchanged below.
  EXPECT_FALSE(inj.input_fields[0].replacement.has_value());
  EXPECT_EQ(inj.input_fields[1].replacement, std::optional<entity::FieldValue>(uint32_t{60}));
  // The input's path list ended at m_b, so the path of m_c is to be written as a step from [1].
  EXPECT_EQ(inj.last_path, stream::FieldPath::of({1}));
  // An added field enters the state just as a decoded one does.
  EXPECT_EQ(*e.get_property("m_c").value()->strict_u32(), 7u);

  auto rebuilt = rewrite_entity_data(delta, h.state);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().display();
  bool marker = false;
  EXPECT_EQ(read_back(h.schema, *rebuilt, marker),
            (std::map<std::string, uint32_t>{{"m_a", 5}, {"m_b", 60}, {"m_c", 7}}));
  EXPECT_TRUE(marker);
}

// m_a exists but is already in the delta, while m_zzz is not a field of the class. Both are
// rejected while the edits are being collected, before any rebuild.
TEST(EntityFieldsTest, InjectionErrors) {
  struct Case {
    const char* name;
    const char* field;
    const char* display;
  };
  const Case cases[] = {
      {"already in the delta", "m_a", "IO error: cannot inject entity field already present in delta: m_a"},
      {"no such field", "m_zzz", "IO error: cannot inject unknown entity field m_zzz into CTest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    h.add(Scripted({}, {{c.field, entity::FieldValue(uint32_t{1})}}));
    entity::Entity e = h.schema.entity();
    Status s = h.run(two_field_delta(), e, true, true);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().display(), c.display);
  }
}

// Three ways through the same delta have to stop at the same bit. If one stopped elsewhere, the
// next entity of the message would be read from the wrong place.
TEST(EntityFieldsTest, UntrackedRewriteAndSkipConsumeExactlyTheDelta) {
  const Bytes delta = two_field_delta();
  // Set by the plain decoding run in the first block and used as the yardstick by the other two.
  uint64_t values_end = 0;
  {
    Harness h;
    entity::Entity e = h.schema.entity();
    // No rewriter is registered and `rewrite` is false, so this is decoding and nothing more.
    ASSERT_TRUE(h.run(delta, e, true, false, &values_end).has_value());
    EXPECT_EQ(*e.get_property("m_a").value()->strict_u32(), 5u);
  }
  {
    SCOPED_TRACE("rewritten, not tracked");
    Harness h;
    h.add(Scripted({{"m_b", 60}}, {{"m_c", entity::FieldValue(uint32_t{7})}}));
    entity::Entity e = h.schema.entity();
    uint64_t end = 0;
    ASSERT_TRUE(h.run(delta, e, false, true, &end).has_value());
    EXPECT_EQ(end, values_end);
    EXPECT_EQ(h.scripted[0]->appends, 0);  // an untracked entity gains no fields
    EXPECT_FALSE(e.get_property("m_a").has_value());  // decoded values are not kept
    // Only the replacement of m_b is recorded; the m_c in the script was never asked for.
    EXPECT_EQ(h.state.replacements.size(), 1u);
  }
  {
    SCOPED_TRACE("skipped");
    Harness h;
    entity::Entity e = h.schema.entity();
    stream::SliceReader reader(delta);
    ASSERT_TRUE(skip_original_fields(h.state, reader, e).has_value());
    EXPECT_EQ(reader.bit_position(), values_end);
    // Reading the marker confirms that the position is right, not just equal to the other one.
    EXPECT_EQ(reader.read_bits(3), kMarker);
  }
}

TEST(EntityFieldsTest, OverlappingEditsAreRefused) {
  Schema schema;
  const Bytes delta = two_field_delta();
  // Builds an edit for any bit range. The ranges need not match real values, because the test is
  // about how they lie relative to each other.
  auto replacement = [&](uint64_t start, uint64_t end) {
    return FieldReplacement{entity::FieldValue(uint32_t{1}), schema.serializer, stream::FieldPath::of({0}), start, end,
                            {}};
  };
  {
    EntityRewriteState state;
    // Ranges exclude their end, so [10, 18) and [17, 25) share bit 17, and one shared bit is
    // enough for a refusal.
    state.replacements = {replacement(10, 18), replacement(17, 25)};
    auto rebuilt = rewrite_entity_data(delta, state);
    ASSERT_FALSE(rebuilt.has_value());
    EXPECT_EQ(rebuilt.error().display(), "IO error: overlapping entity field rewrites");
  }
  {
    EntityRewriteState state;
    // [10, 18) ends at bit 17 and [18, 26) starts at bit 18, so no bit is claimed twice.
    state.replacements = {replacement(10, 18), replacement(18, 26)};  // touching is fine
    EXPECT_TRUE(rewrite_entity_data(delta, state).has_value());
  }
}

}  // namespace
}  // namespace tessel::parser::demo::writer
