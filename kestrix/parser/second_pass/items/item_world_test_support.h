// Test support: a parser of the builder's cosmetics match with an empty entity world that a
// test fills by hand (entities with props under their derived ids, players).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/testing/prepared_parse.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass::testing {

inline const kestrix::testing::PreparedParse& cosmetics_prepared() {
  static const kestrix::testing::PreparedParse p(vantora::testing::cosmetics_match());
  return p;
}

class ItemWorld : public ::testing::Test {
 protected:
  SecondPassParser p = cosmetics_prepared().parser();

  uint32_t id(size_t slot) const {
    const auto v = p.special_ids()[slot];
    EXPECT_TRUE(v.has_value()) << "special slot " << slot;
    return v.value_or(0);
  }
  EntityRecord& entity(uint32_t index, uint32_t serial = 1, EntityKind kind = EntityKind::Other) {
    EntityRecord r;
    r.entity_index = index;
    r.serial = serial;
    r.kind = kind;
    EXPECT_TRUE(place_entity(p.entity_table, static_cast<int32_t>(index), std::move(r)).has_value());
    p.item_caches.forget_entity(index);  // as the packet-entities handler does on creation
    p.entity_state_version += 1;
    return p.entity_table[index];
  }
  // Sets attribute element n: definition index and raw value, under the given bases.
  static void attribute(EntityRecord& e, uint32_t n, std::optional<Variant> definition, std::optional<Variant> raw,
                        uint32_t value_base = 10000000, uint32_t definition_base = 11000000) {
    if (definition) e.props.insert(definition_base + n, *definition);
    if (raw) e.props.insert(value_base + n, *raw);
    ++e.item_version;
  }
  static void attributes(EntityRecord& e, const std::vector<std::pair<uint32_t, Variant>>& list,
                         uint32_t value_base = 10000000, uint32_t definition_base = 11000000) {
    for (uint32_t n = 0; n < list.size(); ++n)
      attribute(e, n, Variant::u32(list[n].first), list[n].second, value_base, definition_base);
  }
  // A live pawn at `pawn` holding `weapon` as its active weapon, with a player record.
  PlayerRecord& player(uint32_t pawn, std::optional<uint32_t> weapon, std::optional<uint64_t> steamid = 1,
                       std::optional<uint32_t> team = 2) {
    EntityRecord& e = entity(pawn, 40);
    e.props.insert(id(first_pass::SpecialProp::kPawnLifeState), Variant::u32(0));
    if (weapon) e.props.insert(id(first_pass::SpecialProp::kPawnActiveWeapon), Variant::u32((60u << 14) | *weapon));
    PlayerRecord& r = p.player_table[pawn];
    r = {steamid, "P", pawn, std::nullopt, team};
    return r;
  }
};

}  // namespace kestrix::second_pass::testing
