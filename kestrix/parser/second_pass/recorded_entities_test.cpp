// The entity state of every recording, compared with the demo library's after every
// packet-entities message: the same slots hold the same classes, and every prop the second
// pass stores equals the library's value of the field it came from (floats bit for bit,
// cells, offsets, health, handles), the field paths mapped to prop ids as the entity update
// maps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/packet_entities.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/testing/decoder_walk.h"
#include "kestrix/parser/testing/recordings.h"
#include "kestrix/parser/testing/value_text.h"

namespace kestrix::second_pass {
namespace {

using kestrix::testing::value_text;

// Everything the library reports for one slot: kestrix prop id -> the texts of the library's
// values at the paths that map to it (a vector's length and its elements can share an id).
// Every node of the library's state that holds a value (vector lengths and pointer flags
// included), with its path.
void valued_nodes(const tessel::entity::FieldState& node, tessel::stream::FieldPath& path, size_t depth,
                  std::vector<std::pair<tessel::stream::FieldPath, const tessel::entity::FieldValue*>>& out) {
  const auto children = node.children();
  for (size_t j = 0; j < children.size() && depth < 7; ++j) {
    path.components[depth] = static_cast<uint16_t>(j);
    path.last = static_cast<uint8_t>(depth);
    if (const tessel::entity::FieldValue* v = children[j].value()) out.emplace_back(path, v);
    valued_nodes(children[j], path, depth + 1, out);
  }
}

struct Comparison {
  size_t props = 0;
  size_t entities = 0;
  std::set<std::string> field_names;  // the library's decoded value fields, renamed as listed
};

bool contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// The name list_updated_fields reports for a value field: player, team, rules and
// controller fields as they are; weapon fields as "Weapon.<rest>"; grenade fields as
// "Grenade.<rest>"; every other class's fields not at all.
std::optional<std::string> listed_name(const std::string& full) {
  if (full.find('.') == std::string::npos) return std::nullopt;  // no prop path: not listed
  const std::string_view first = std::string_view(full).substr(0, full.find('.'));
  const bool grenade = !contains(full, "CCSPlayer") &&
                       (contains(full, "Molo") || contains(full, "Inc") || contains(full, "Infer") ||
                        contains(full, "Projectile") || contains(full, "Grenade") || contains(full, "Flash"));
  const bool kept_class = first == "CCSTeam" || first == "CCSPlayerPawn" || first == "CCSGameRulesProxy" ||
                          first == "CCSPlayerController";
  const bool weapon_like = ((contains(first, "Weapon") || contains(first, "AK")) && !contains(first, "Player")) ||
                           contains(first, "CDEagle");
  if (!kept_class && !weapon_like && !grenade) return std::nullopt;
  const size_t dot = full.find('.');
  const std::string rest = dot == std::string::npos ? "" : full.substr(dot + 1);
  std::string out = grenade ? "Grenade." : first_pass::is_weapon_class(full) ? "Weapon." : "";
  if (out.empty()) return full;
  out += rest;
  return out;
}

void compare_entity(const SecondPassParser& parser, const EntityRecord& ours, const tessel::entity::Entity& theirs,
                    Comparison& totals) {
  const first_pass::ClassRecord& cls = (*parser.server_classes)[ours.class_id];
  SCOPED_TRACE(::testing::Message() << cls.name << " #" << ours.entity_index);
  ASSERT_EQ(static_cast<int32_t>(ours.class_id), theirs.entity_class->id);
  std::map<uint32_t, std::set<std::string>> expected;
  std::map<uint32_t, std::string> sources;  // what the library's paths are, for the messages
  std::vector<std::pair<tessel::stream::FieldPath, const tessel::entity::FieldValue*>> nodes;
  tessel::stream::FieldPath walk;
  valued_nodes(theirs.state, walk, 0, nodes);
  for (const auto& [q, library_value] : nodes) {
    const FieldPath& p = q;
    auto resolved = resolve_field_path(cls.serializer.fields, ours, p);
    ASSERT_TRUE(resolved.has_value()) << field_path_debug(p);
    if (resolved->field->kind == first_pass::SendTableFieldKind::Value) {
      if (auto name = listed_name(resolved->field->full_name)) totals.field_names.insert(std::move(*name));
    }
    if (!resolved->info || !resolved->info->should_parse) continue;
    std::string text = value_text(*library_value);
    if (resolved->decoder.kind == DecoderKind::AmmoDecoder && text[0] == 'i') {
      // The library reads clip ammo as a zigzag int32; the wire holds the count + 1 as a
      // plain varint (a Glock's 20 rounds travel as 21), which AmmoDecoder undoes.
      const int32_t z = std::stoi(text.substr(1));
      const uint32_t wire = (static_cast<uint32_t>(z) << 1) ^ static_cast<uint32_t>(z >> 31);
      text = std::string("u").append(std::to_string(wire - 1u));
    }
    std::string& source = sources[resolved->info->prop_id];
    for (const std::string& part : {field_path_debug(p), resolved->field->full_name, resolved->decoder.debug(), std::string("="), text})
      source.append(" ").append(part);
    source += ";";
    expected[resolved->info->prop_id].insert(std::move(text));
  }
  size_t stored = 0;
  int reported = 0;
  ours.props.for_each([&](uint32_t id, const Variant& value) {
    ++stored;
    if (reported > 20) return;
    const auto it = expected.find(id);
    if (it == expected.end()) {
      ADD_FAILURE() << "prop " << id << " = " << variant_debug(value) << " has no field in the library's state";
      ++reported;
      return;
    }
    if (it->second.count(value_text(value)) == 1) return;
    ADD_FAILURE() << "prop " << id << ": ours " << value_text(value) << ", library's" << sources[id];
    ++reported;
  });
  EXPECT_EQ(stored, expected.size()) << "props the library holds that the entity lacks";
  totals.props += stored;
  totals.entities += 1;
}

// Both decoders over every frame of the demo at `path`; `recording` adds the bounds a real
// recording's size gives.
void compare_after_every_message(const std::string& path, bool recording) {
  kestrix::testing::DecoderWalk walk(path);
  SecondPassParser& parser = walk.add_parser();
  // A second parser reads the same frames collecting the updated field names, as
  // list_updated_fields asks (which takes the values' slower path).
  SecondPassParser& names = walk.add_parser();
  names.collect_field_names = true;
  Comparison totals;
  size_t checkpoints = 0;
  walk.run([&](const tessel::parser::Parser& library, int32_t) {
    ++checkpoints;
#ifdef KESTRIX_SANITIZED_TESTS
    // Under the sanitizers every eighth message is compared, which keeps the run short.
    if (checkpoints % 8 != 1) return true;
#endif
    const auto& entities = library.context().entities;
    for (size_t i = 0; i < parser.entity_table.size() || i < tessel::entity::Entities::kSlotCount; ++i) {
      const bool ours = i < parser.entity_table.size() && !parser.entity_table[i].empty();
      const bool theirs = i < tessel::entity::Entities::kSlotCount && entities.slot(i).occupied();
      EXPECT_EQ(ours, theirs) << "slot " << i;
      if (ours && theirs) compare_entity(parser, parser.entity_table[i], entities.slot(i), totals);
      if (::testing::Test::HasFailure()) return false;  // one failing checkpoint tells enough
    }
    return true;
  });
  EXPECT_GT(checkpoints, recording ? 100u : 2u);
  // Every value field the library holds at some checkpoint was decoded, and the second pass
  // lists exactly those.
  const std::set<std::string> listed(names.updated_field_names.begin(), names.updated_field_names.end());
#ifdef KESTRIX_SANITIZED_TESTS
  EXPECT_TRUE(std::includes(listed.begin(), listed.end(), totals.field_names.begin(), totals.field_names.end()));
#else
  EXPECT_EQ(listed, totals.field_names);
#endif
  EXPECT_TRUE(parser.updated_field_names.empty());
  if (!recording) {
    EXPECT_GT(totals.props, 0u);
    return;
  }
  EXPECT_GT(totals.field_names.size(), 100u);
#ifdef KESTRIX_SANITIZED_TESTS
  EXPECT_GT(totals.props, 10000u);
#else
  EXPECT_GT(totals.props, 100000u);
#endif
}

class RecordedEntities : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedEntities, EveryStoredPropEqualsTheLibrarysValueAfterEveryMessage) {
  if (!kestrix::testing::recording_exists(GetParam())) GTEST_SKIP() << "recording absent";
  compare_after_every_message(kestrix::testing::recording_path(GetParam()), true);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordedEntities, ::testing::ValuesIn(kestrix::testing::recording_names()),
                         [](const auto& info) { return info.param; });

// The builder's scenarios reach what the recordings lack: an entity leaving (it stays), a
// slot deleted and re-created, polymorphic pointers and every field model.
TEST(BuilderEntities, EveryStoredPropEqualsTheLibrarysValueAfterEveryMessage) {
  const std::string dir = (std::filesystem::path(::testing::TempDir()) / "builder_entities").string();
  for (const auto& [name, path] : kestrix::testing::builder_demo_files(dir)) {
    SCOPED_TRACE(name);
    compare_after_every_message(path, false);
  }
}

}  // namespace
}  // namespace kestrix::second_pass
