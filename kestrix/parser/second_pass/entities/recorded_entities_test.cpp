// The updated-field list of every recording and builder demo: after every packet-entities
// message the second pass has listed exactly the value fields the demo library's state holds,
// renamed as list_updated_fields renames them. (The values themselves are checked against the
// golden digests, entity_digests_test.cpp: both stacks decode with the same value decoders.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "kestrix/parser/first_pass/parser.h"
#include "kestrix/parser/second_pass/entities/path_walker.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/testing/decoder_walk.h"
#include "kestrix/parser/testing/recordings.h"

namespace kestrix::second_pass {
namespace {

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

// The listed names of the value fields the library's state of one entity holds.
void add_field_names(const SecondPassParser& parser, const EntityRecord& ours, const tessel::entity::Entity& theirs,
                     std::set<std::string>& names) {
  const first_pass::ClassRecord& cls = (*parser.server_classes)[ours.class_id];
  SCOPED_TRACE(::testing::Message() << cls.name << " #" << ours.entity_index);
  ASSERT_EQ(static_cast<int32_t>(ours.class_id), theirs.entity_class->id);
  std::vector<std::pair<tessel::stream::FieldPath, const tessel::entity::FieldValue*>> nodes;
  tessel::stream::FieldPath walk;
  valued_nodes(theirs.state, walk, 0, nodes);
  // The update loop's own resolver: every path the library holds a value at must lead to a
  // node the loop can decode (a value, a vector length or a pointer flag).
  PathWalker walker(cls.nodes, ours);
  for (const auto& [q, library_value] : nodes) {
    const FieldNode* node = walker.resolve(q);
    ASSERT_NE(node, nullptr) << field_path_debug(q);
    ASSERT_TRUE(node->kind == FieldNodeKind::Value || node->kind == FieldNodeKind::Vector ||
                node->kind == FieldNodeKind::Pointer)
        << field_path_debug(q);
    if (node->kind != FieldNodeKind::Value) continue;
    if (auto name = listed_name(cls.nodes.sources[cls.nodes.index_of(*node)].full_name)) names.insert(std::move(*name));
  }
}

// Both decoders over every frame of the demo at `path`; `recording` adds the bounds a real
// recording's size gives.
void compare_after_every_message(const std::string& path, bool recording) {
  kestrix::testing::DecoderWalk walk(path);
  // The parser collects the updated field names, as list_updated_fields asks (which takes the
  // values' slower path).
  SecondPassParser& names = walk.add_parser();
  names.collect_field_names = true;
  std::set<std::string> decoded;
  size_t checkpoints = 0;
  walk.run([&](const tessel::parser::Parser& library, int32_t) {
    ++checkpoints;
#ifdef KESTRIX_SANITIZED_TESTS
    // Under the sanitizers every eighth message is compared, which keeps the run short.
    if (checkpoints % 8 != 1) return true;
#endif
    const auto& entities = library.context().entities;
    for (size_t i = 0; i < names.entity_table.size() || i < tessel::entity::Entities::kSlotCount; ++i) {
      const bool ours = i < names.entity_table.size() && !names.entity_table[i].empty();
      const bool theirs = i < tessel::entity::Entities::kSlotCount && entities.slot(i).occupied();
      EXPECT_EQ(ours, theirs) << "slot " << i;
      if (ours && theirs) add_field_names(names, names.entity_table[i], entities.slot(i), decoded);
      if (::testing::Test::HasFailure()) return false;  // one failing checkpoint tells enough
    }
    return true;
  });
  EXPECT_GT(checkpoints, recording ? 100u : 2u);
  // Every value field the library holds at some checkpoint was decoded, and the second pass
  // lists exactly those.
  const std::set<std::string> listed(names.updated_field_names.begin(), names.updated_field_names.end());
#ifdef KESTRIX_SANITIZED_TESTS
  EXPECT_TRUE(std::includes(listed.begin(), listed.end(), decoded.begin(), decoded.end()));
#else
  EXPECT_EQ(listed, decoded);
#endif
  if (recording) {
    EXPECT_GT(decoded.size(), 100u);
  }
}

class RecordedEntities : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedEntities, ListedFieldsAreTheLibrarysDecodedValueFields) {
  if (!kestrix::testing::recording_exists(GetParam())) GTEST_SKIP() << "recording absent";
  compare_after_every_message(kestrix::testing::recording_path(GetParam()), true);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordedEntities, ::testing::ValuesIn(kestrix::testing::recording_names()),
                         [](const auto& info) { return info.param; });

// The builder's scenarios reach what the recordings lack: an entity leaving (it stays), a
// slot deleted and re-created, polymorphic pointers and every field model.
TEST(BuilderEntities, ListedFieldsAreTheLibrarysDecodedValueFields) {
  const std::string dir = (std::filesystem::path(::testing::TempDir()) / "builder_entities").string();
  for (const auto& [name, path] : kestrix::testing::builder_demo_files(dir)) {
    SCOPED_TRACE(name);
    compare_after_every_message(path, false);
  }
}

}  // namespace
}  // namespace kestrix::second_pass
