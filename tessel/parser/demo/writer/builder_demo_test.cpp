// The writer over the project's synthetic demos: every encoding the builder can produce
// (compressed frames, key back-references, compressed values, visibility bits, polymorphic
// pointers, slot reuse) survives identity runs byte for byte, and edits land where intended.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tessel/entity/container.h"
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/parser/demo/writer/testing/writer_test_support.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tessel/stream/snappy_block.h"
#include "tessel/string_table/rewrite.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"
#include "tests/support/recordings_dir.h"

namespace tessel::parser::demo::writer {
namespace {

using testing::Bytes;
using testing::InterestOnly;
using testing::rewrite_bytes;

struct Variant {
  std::string name;
  vantora::testing::BuildOptions options;
};

// Three build settings that put the same script through different encodings: the defaults,
// everything compressed or back-referenced, and plain frames. A test that passes on all three
// doesn't depend on one way of carrying the data.
std::vector<Variant> variants() {
  std::vector<Variant> out;
  out.push_back({"defaults", {}});
  vantora::testing::BuildOptions all;
  all.compression = vantora::testing::FrameCompression::All;
  all.string_tables.key_history = true;
  all.string_tables.compress_values = true;
  all.compress_create_data = true;
  all.pvs_vis_bits = true;
  out.push_back({"compressed, back-references, visibility bits", all});
  vantora::testing::BuildOptions plain;
  plain.compression = vantora::testing::FrameCompression::None;
  plain.path_encoding = vantora::testing::PathEncoding::Transitions;
  // Without this frame and the early full packet, a reader has to build its tables and entities
  // from the ordinary messages.
  plain.string_tables_frame = false;
  plain.full_packet_after_first_tick = false;
  out.push_back({"plain frames, codec transitions, no tables frame or full packet", plain});
  return out;
}

struct Scenario {
  std::string name;
  vantora::testing::DemoScript script;
};

std::vector<Scenario> scenarios() {
  return {{"schema zoo", vantora::testing::schema_zoo()},
          {"small match", vantora::testing::small_match(false)},
          {"deathmatch", vantora::testing::small_match(true)},
          {"recording layout", vantora::testing::recording_layout_match()}};
}

// Runs each demo with no rewriter, with each named interest alone and with all of them together.
// For N named interests that makes 4 scenarios times 3 variants times N + 2 sets, or 12 * (N + 2)
// rewrites, so a new scenario or variant adds noticeably to the run time.
TEST(BuilderDemoTest, InterestOnlyRunsAreByteIdentical) {
  std::vector<std::optional<RewriteInterests>> interests = {std::nullopt};
  for (const auto& [name, bit] : RewriteInterests::all().iter_names()) interests.emplace_back(RewriteInterests(bit));
  interests.emplace_back(RewriteInterests::all());
  for (const Scenario& scenario : scenarios()) {
    for (const Variant& variant : variants()) {
      auto built = vantora::testing::build_demo(scenario.script, variant.options);
      ASSERT_TRUE(built.has_value()) << built.error().display();
      for (const auto& set : interests) {
        SCOPED_TRACE(scenario.name + " / " + variant.name + " / " + (set ? set->debug() : "no rewriter"));
        auto output = rewrite_bytes(built->bytes, [&](DemoWriter& w) {
          // The empty optional stands for a writer with no rewriter at all, which is a different
          // case from a rewriter with a single interest.
          if (set) w.add_rewriter(InterestOnly(*set));
        });
        ASSERT_TRUE(output.has_value()) << output.error().display();
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print two whole demos.
        EXPECT_TRUE(*output == built->bytes);
      }
    }
  }
}

// Derives each name from the entity's index, so a test can predict it: the controller in slot 3
// becomes "Player 3". Baselines are offered with index 0 and so become "Player 0", which lets a
// test tell a name taken from a baseline from one sent for the entity itself.
class RenamePlayers final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::ENTITY_FIELDS; }
  std::optional<entity::FieldValue> replace_entity_field(const Context&, bool, const entity::Entity& e,
                                                         std::string_view field, const entity::FieldValue&) override {
    // Returning nothing leaves the field's original bits in place, so all other classes and fields
    // pass through unedited.
    if (e.entity_class->name != "CCSPlayerController" || field != "m_iszPlayerName") return std::nullopt;
    return entity::FieldValue(std::string("Player ") + std::to_string(e.index));
  }
};

// Has no callbacks; its interest alone makes the parser keep the entities that the test reads
// after the run.
class EntityState final : public Observer {
 public:
  Interests interests() const override { return Interests::ENTITY_STATE; }
};

// The truth of the input, with the renamed controllers, is what a parse of the output holds.
TEST(BuilderDemoTest, RenamedControllersMatchTheScriptedTruth) {
  for (const Variant& variant : variants()) {
    SCOPED_TRACE(variant.name);
    auto built = vantora::testing::build_demo(vantora::testing::small_match(true), variant.options);
    ASSERT_TRUE(built.has_value()) << built.error().display();
    auto output = rewrite_bytes(built->bytes, [](DemoWriter& w) { w.add_rewriter(RenamePlayers()); });
    ASSERT_TRUE(output.has_value()) << output.error().display();

    auto parser = Parser::from_bytes(*output);
    ASSERT_TRUE(parser.has_value());
    parser->add_observer(EntityState());
    ASSERT_TRUE(parser->run_to_end().has_value());
    const Context& ctx = parser->context();
    size_t renamed = 0;
    // The truth describes the input, so every field must match it except the controllers' names,
    // which must hold the value RenamePlayers gives for that slot.
    for (const auto& truth : built->truth.entities) {
      SCOPED_TRACE(truth.class_name + " " + std::to_string(truth.index));
      const entity::Entity& e = ctx.entities.slot(truth.index);
      // Checked before the class is read, because an empty slot has no class to look at.
      ASSERT_TRUE(e.occupied());
      EXPECT_EQ(e.entity_class->name, truth.class_name);
      EXPECT_EQ(e.serial, truth.serial);
      for (const auto& [name, value] : truth.fields) {
        auto actual = e.get_property(name);
        ASSERT_TRUE(actual.has_value()) << name;
        if (truth.class_name == "CCSPlayerController" && name == "m_iszPlayerName") {
          EXPECT_EQ(**actual, entity::FieldValue(std::string("Player ") + std::to_string(truth.index)));
          ++renamed;
        } else {
          EXPECT_EQ(**actual, value) << name;
        }
      }
    }
    // Makes sure the rename branch was really taken, once for each of the ten controllers. Without
    // it, a script with no controllers would pass.
    EXPECT_EQ(renamed, 10u);
  }
}

// The name the first player's controller has when it is created, and at the end.
class FirstController final : public Observer {
 public:
  // The events trigger the callback, and the state interest is there for the properties it reads.
  Interests interests() const override { return Interests::ENTITY_STATE | Interests::ENTITY_EVENTS; }
  // The first Created event sets created. Every later event, a second creation included, sets
  // last, so last stays empty if the controller is seen just once. Deletions are ignored, so last
  // keeps the final name that was seen.
  CallbackResult on_entity(const Context&, EntityEvent kind, const entity::Entity& e) override {
    if (e.index != vantora::testing::MatchLayout::kController || kind == EntityEvent::Deleted) return {};
    auto name = e.get_property("m_iszPlayerName");
    // A missing property and one that isn't a string both read as "(none)", which no expected name
    // equals.
    const auto* text = name.has_value() ? std::get_if<std::string>(&(*name)->storage()) : nullptr;
    (kind == EntityEvent::Created && !created ? created : last) = text ? *text : "(none)";
    return {};
  }
  std::optional<std::string> created;
  std::optional<std::string> last;
};

// Parses the whole demo and returns a copy of the observer, since the parser that holds the
// original ends with this function. If the parser can't be set up, the result has neither name.
FirstController first_controller(const Bytes& demo) {
  auto parser = Parser::from_bytes(demo);
  EXPECT_TRUE(parser.has_value());
  if (!parser.has_value()) return {};
  auto names = parser->add_observer(FirstController());
  Status s = parser->run_to_end();
  EXPECT_TRUE(s.has_value()) << s.error().display();
  return *names->borrow();
}

// Recordings create the "instancebaseline" table in a sign-on packet before the send tables and
// class info; the controller that takes its name from that baseline must still be renamed.
// Without a string-tables frame the create message is the only carrier a reader has.
TEST(BuilderDemoTest, BaselinesCreatedBeforeTheClassInfoAreRewritten) {
  for (const Variant& variant : variants()) {
    SCOPED_TRACE(variant.name);
    auto built = vantora::testing::build_demo(vantora::testing::recording_layout_match(), variant.options);
    ASSERT_TRUE(built.has_value()) << built.error().display();
    const auto frames = testing::split_frames(built->bytes);
    const auto first_of = [&](uint32_t command) {
      return std::find_if(frames.begin(), frames.end(), [&](const auto& f) { return f.command == command; });
    };
    // Confirms the order that the test is about. If there were no sign-on packet, first_of would
    // give the end of the list and the check would fail.
    ASSERT_LT(first_of(stream::kDemSignonPacket + 0) - frames.begin(), first_of(stream::kDemClassInfo) - frames.begin());
    // Reading the input first shows that the original name is visible at creation, so the changed
    // name below can only come from the rewrite.
    EXPECT_EQ(first_controller(built->bytes).created, "Aurora");  // from the baseline

    auto output = rewrite_bytes(built->bytes, [](DemoWriter& w) { w.add_rewriter(RenamePlayers()); });
    ASSERT_TRUE(output.has_value()) << output.error().display();
    const FirstController renamed = first_controller(*output);
    EXPECT_EQ(renamed.created, "Player 0");  // the baseline entity's name
    // Full packets create it anew with a name of its own.
    EXPECT_EQ(renamed.last, "Player 1");
  }
}

// Renames one key of every table wherever it is carried.
class RenameKeys final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::STRING_TABLE_ENTRIES; }
  Status rewrite_string_table_entry(const Context&, uint32_t, std::string_view, StringTableEntryUpdate& u) override {
    // An update that carries no key has nothing to rename. The key is edited in place, so the
    // changed flag has to be set by hand to report the edit.
    if (u.key && u.index == 1) {
      *u.key = "renamed " + *u.key;
      u.changed = true;
    }
    return ok();
  }
};

// Asks for table state so that the parser applies every update, not just those for instance
// baselines.
class Tables final : public Observer {
 public:
  Interests interests() const override { return Interests::STRING_TABLE_STATE; }
};

// Gives each table's final keys in row order. A table without rows gets no entry in the map, which
// holds equally for input and output.
std::map<std::string, std::vector<std::string>> keys_of(const Bytes& demo) {
  std::map<std::string, std::vector<std::string>> out;
  auto parser = Parser::from_bytes(demo);
  EXPECT_TRUE(parser.has_value());
  if (!parser.has_value()) return out;
  parser->add_observer(Tables());
  Status s = parser->run_to_end();
  EXPECT_TRUE(s.has_value()) << s.error().display();
  for (const auto& table : parser->context().string_tables.tables())
    for (const auto& row : table.rows()) out[table.name()].push_back(row.key);
  return out;
}

// With key back-references in the input, entries that refer back to a renamed key must
// still get their own keys from the output.
TEST(BuilderDemoTest, RenamedKeyLeavesLaterBackReferencesIntact) {
  vantora::testing::BuildOptions options;
  options.string_tables.key_history = true;
  auto built = vantora::testing::build_demo(vantora::testing::small_match(false), options);
  ASSERT_TRUE(built.has_value());
  // The test says nothing unless the built demo really contains back-references.
  ASSERT_GT(built->truth.key_back_references, 0u);
  auto expected = keys_of(built->bytes);
  for (auto& [table, keys] : expected) {
    // Applies the same rename to the expected keys. Row 1 exists only in tables with at least two
    // rows, and an empty key there is expected to stay empty.
    if (table != "decalprecache" && keys.size() > 1 && !keys[1].empty()) keys[1] = "renamed " + keys[1];
  }
  auto output = rewrite_bytes(built->bytes, [](DemoWriter& w) { w.add_rewriter(RenameKeys()); });
  ASSERT_TRUE(output.has_value()) << output.error().display();
  // Compares every key of every table. An entry that reuses the start of row 1's key would pick up
  // the "renamed " prefix if its back-reference were copied unchanged.
  EXPECT_EQ(keys_of(*output), expected);
}

// Gives every player record the same name and logs each entry it is offered. The log lets a test
// check the order and indexes of the offers, even for tables it never edits.
class AliasUserinfo final : public DemoRewriter {
 public:
  RewriteInterests interests() const override { return RewriteInterests::STRING_TABLE_ENTRIES; }
  Status rewrite_string_table_entry(const Context&, uint32_t, std::string_view table,
                                    StringTableEntryUpdate& u) override {
    // Logged before the filter, so entries of other tables and entries without a value appear too.
    seen.emplace_back(table, u.index);
    if (table != "userinfo" || !u.value || u.value->empty()) return ok();
    proto::CMsgPlayerInfo info;
    // Decoding, editing and encoding again replaces the name and keeps the record's other decoded
    // fields. A value that isn't a valid record returns an error.
    VANTORA_TRY(proto::decode(*u.value, info));
    info.name = proto::wire::ProtoBytes(std::string("Alias"));
    u.set_value(proto::encode(info));
    return ok();
  }
  std::vector<std::pair<std::string, int32_t>> seen;
};

// A compressed create message whose entries change is compressed again, with the encoded
// length as its uncompressed size, and reads back with the new values.
TEST(BuilderDemoTest, CompressedCreateMessageIsCompressedAgain) {
  vantora::testing::BuildOptions options;
  // Compresses the create message's data as a whole, while compress_values below concerns the
  // single values inside it. With both on, the rewrite has to deal with both layers.
  options.compress_create_data = true;
  options.string_tables.key_history = true;
  options.string_tables.compress_values = true;
  auto built = vantora::testing::build_demo(vantora::testing::small_match(false), options);
  ASSERT_TRUE(built.has_value());
  auto output = rewrite_bytes(built->bytes, [](DemoWriter& w) { w.add_rewriter(AliasUserinfo()); });
  ASSERT_TRUE(output.has_value()) << output.error().display();

  size_t creates = 0;
  for (const auto& frame : testing::split_frames(*output)) {
    // Create messages are looked for in sign-on packets and in ordinary packets.
    if (frame.command != stream::kDemSignonPacket && frame.command != stream::kDemPacket) continue;
    for (const auto& m : testing::frame_messages(frame)) {
      if (m.type != proto::svc_CreateStringTable) continue;
      proto::CSvcMsgCreateStringTable create;
      ASSERT_TRUE(proto::decode(m.data, create).has_value());
      if (!create.name || create.name->view() != "userinfo") continue;
      ++creates;
      // Has to stop the test on failure, because the next step treats the data as a compressed
      // block.
      ASSERT_EQ(create.data_compressed, std::optional<bool>(true));
      std::vector<uint8_t> unpacked;
      ASSERT_TRUE(stream::decompress_block(create.string_data->bytes(), unpacked).has_value());
      // New names change the encoded length, so a size carried over from the input would no longer
      // match.
      EXPECT_EQ(create.uncompressed_size, std::optional<int32_t>(static_cast<int32_t>(unpacked.size())));
    }
  }
  // Shows that the checks inside the loop ran, and for a single create message.
  EXPECT_EQ(creates, 1u);

  // The second half reads the output through the parser, which shows that the message is usable
  // and not just well labelled.
  auto parser = Parser::from_bytes(*output);
  ASSERT_TRUE(parser.has_value());
  parser->add_observer(Tables());
  ASSERT_TRUE(parser->run_to_end().has_value());
  auto table = parser->context().string_tables.get_by_name("userinfo");
  ASSERT_TRUE(table.has_value());
  size_t aliased = 0;
  for (const auto& row : (*table)->rows()) {
    // Rows without a record were not edited by the rewriter, so they are skipped here as well.
    if (!row.value || row.value->empty()) continue;
    proto::CMsgPlayerInfo info;
    ASSERT_TRUE(proto::decode(*row.value, info).has_value());
    EXPECT_EQ(info.name->view(), "Alias");
    ++aliased;
  }
  // All ten players must have been renamed; an empty table would otherwise pass.
  EXPECT_EQ(aliased, 10u);
}

// Every carrier of a table's rows in a demo's prologue (sign-on create messages and the
// string-tables frame), each as key -> value.
struct Carrier {
  std::string where;
  std::map<std::string, Bytes> rows;
};

// Collects the carriers in frame order. Rows are keyed by name rather than position, so a packed
// message and a plain list can be compared directly; if a key appears twice, the later value
// stays.
std::vector<Carrier> prologue_carriers(const Bytes& demo, std::string_view table) {
  std::vector<Carrier> out;
  for (const auto& frame : testing::split_frames(demo)) {
    // The sync tick ends the prologue. Later updates may change the rows, and including them would
    // mix different states.
    if (frame.command == stream::kDemSyncTick) break;
    if (frame.command == stream::kDemStringTables) {
      proto::CDemoStringTables tables;
      EXPECT_TRUE(proto::decode(frame.payload, tables).has_value());
      for (const auto& t : tables.tables) {
        if (!t.table_name || t.table_name->view() != table) continue;
        Carrier& c = out.emplace_back(Carrier{"string-tables frame", {}});
        for (const auto& item : t.items) {
          // Items lacking a key or data are left out, just as they are for create messages below,
          // so the two maps stay comparable.
          if (item.str && item.data) c.rows[item.str->str()] = Bytes(item.data->bytes().begin(), item.data->bytes().end());
        }
      }
      continue;
    }
    if (frame.command != stream::kDemSignonPacket) continue;
    for (const auto& m : testing::frame_messages(frame)) {
      if (m.type != proto::svc_CreateStringTable) continue;
      proto::CSvcMsgCreateStringTable create;
      EXPECT_TRUE(proto::decode(m.data, create).has_value());
      if (!create.name || create.name->view() != table) continue;
      const std::span<const uint8_t> stored = create.string_data ? create.string_data->bytes() : std::span<const uint8_t>();
      // Starts as a copy of the stored bytes, which is already the result for uncompressed data.
      // Decompression reads from the stored span, so its source and target are separate buffers.
      Bytes data(stored.begin(), stored.end());
      if (create.data_compressed.value_or(false)) {
        EXPECT_TRUE(stream::decompress_block(stored, data).has_value());
      }
      // Entries can only be unpacked with the layout that the message itself declares; absent
      // settings count as 0 or false.
      string_table::PackedStringTableState state({create.user_data_size.value_or(0), create.flags.value_or(0),
                                                  create.user_data_fixed_size.value_or(false),
                                                  create.using_varint_bitcounts.value_or(false)});
      std::vector<StringTableEntryUpdate> entries;
      EXPECT_TRUE(state.decode_entries(data, create.num_entries.value_or(0), entries).has_value());
      Carrier& c = out.emplace_back(Carrier{"create message", {}});
      for (const auto& e : entries) {
        // A back-referenced key has been resolved by the decoder, so the map holds full keys.
        if (e.key && e.value) c.rows[*e.key] = *e.value;
      }
    }
  }
  return out;
}

// The keys whose values differ between two carriers, or that only one of them holds.
std::vector<std::string> differing_keys(const Carrier& a, const Carrier& b) {
  std::vector<std::string> out;
  // The first pass finds keys that b lacks or holds with another value; the second adds those that
  // only b has. For a = {1: x, 2: y} and b = {2: z, 3: w} the result is 1, 2, 3, with the
  // differing key 2 listed once.
  for (const auto& [key, value] : a.rows) {
    auto it = b.rows.find(key);
    if (it == b.rows.end() || it->second != value) out.push_back(key);
  }
  for (const auto& [key, value] : b.rows) {
    if (!a.rows.contains(key)) out.push_back(key);
  }
  return out;
}

// The recordings carry their baselines and player records twice before the sync tick, in the
// sign-on create message and in the string-tables frame, with the same bytes; a rewrite must
// keep it so, whichever of the two a reader (or the game) takes.
TEST(PrologueCarriersTest, CreateMessageAndTablesFrameAgreeAfterARewrite) {
  // Recordings join the list only where they are present. The synthetic demo is always there, so
  // the test never runs on nothing.
  std::vector<std::pair<std::string, Bytes>> demos;
  for (const char* name : {"14090.dem", "14132.dem", "14150_ag2.dem"}) {
    const std::string path = vantora::testing::recordings_dir() + "/" + name;
    if (std::filesystem::exists(path)) demos.emplace_back(name, testing::read_file(path));
  }
  // Built with the default options, because the comparison needs a string-tables frame beside the
  // create message.
  auto built = vantora::testing::build_demo(vantora::testing::recording_layout_match());
  ASSERT_TRUE(built.has_value()) << built.error().display();
  demos.emplace_back("recording layout", built->bytes);
  for (const auto& [name, input] : demos) {
    auto output = rewrite_bytes(input, [](DemoWriter& w) {
      // The two rewriters work through different interests: the first changes baselines as entity
      // fields, the second changes player records as table entries. Each table in the loop below
      // therefore has its own cause for change.
      w.add_rewriter(RenamePlayers());
      w.add_rewriter(AliasUserinfo());
    });
    ASSERT_TRUE(output.has_value()) << output.error().display();
    for (const std::string_view table : {string_table::kInstanceBaselineTable, std::string_view("userinfo")}) {
      SCOPED_TRACE(name + " / " + std::string(table));
      const std::vector<Carrier> before = prologue_carriers(input, table);
      const std::vector<Carrier> after = prologue_carriers(*output, table);
      // Exactly one create message and one frame are expected, and the indexes 0 and 1 below rely
      // on it.
      ASSERT_EQ(before.size(), 2u);
      ASSERT_EQ(after.size(), 2u);
      const std::vector<std::string> none;
      // Two empty carriers would agree trivially, so the input must hold rows.
      EXPECT_FALSE(before[0].rows.empty());
      // The input's carriers must agree first; otherwise a difference after the rewrite would
      // prove nothing.
      EXPECT_EQ(differing_keys(before[0], before[1]), none);
      EXPECT_EQ(differing_keys(after[0], after[1]), none) << after[0].where << " and " << after[1].where;
      // The controller's baseline, the players' records.
      EXPECT_NE(differing_keys(before[0], after[0]), none);
    }
  }
}

// A frame has two item lists for each table, and each is numbered from 0. The test uses a table
// that AliasUserinfo only logs, so nothing but the offers is observed.
TEST(StringTableItemsTest, FrameItemsAreOfferedByPositionInEachList) {
  DemoWriter writer = testing::minimal_writer();
  auto handle = writer.add_rewriter(AliasUserinfo());
  proto::CDemoStringTables message;
  auto& table = message.tables.emplace_back();
  table.table_name = proto::wire::ProtoBytes(std::string("downloadables"));
  for (int k = 0; k < 2; ++k) {
    // These items carry a key but no data, and they are still offered.
    table.items.emplace_back().str = proto::wire::ProtoBytes(std::string("server") + std::to_string(k));
    table.items_clientside.emplace_back().str = proto::wire::ProtoBytes(std::string("client") + std::to_string(k));
  }
  auto changed = writer.rewrite_demo_string_table_entries(5, message);
  ASSERT_TRUE(changed.has_value());
  // No entry was edited, so the message must be reported as unchanged even though all four were
  // offered.
  EXPECT_FALSE(*changed);
  // The indexes run 0, 1, 0, 1; a counter shared by both lists would give 0, 1, 2, 3.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"downloadables", 0}, {"downloadables", 1}, {"downloadables", 0}, {"downloadables", 1}};
  EXPECT_EQ(handle->borrow()->seen, expected);
}

}  // namespace
}  // namespace tessel::parser::demo::writer
