// Entity records: the prop map, entity kinds, the table's creation and deletion rules, the
// element prop ids, and the player table kept in step with the controllers.
#include "kestrix/parser/second_pass/entities/entities.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "kestrix/parser/second_pass/entities/packet_entities.h"

namespace kestrix::second_pass {
namespace {

// Applies one random sequence of inserts and removals to PropMap and to a std::map that serves as
// the reference. Removal results and sizes are compared along the way, full contents at the end.
// The fixed seed makes a failing step repeatable.
TEST(PropMap, BehavesAsAMapThroughInsertsOverwritesAndRemovals) {
  std::mt19937 rng(7);
  PropMap map;
  std::map<uint32_t, uint32_t> model;
  for (int step = 0; step < 20000; ++step) {
    // Few distinct ids, so collisions, overwrites and removals of present ids are common.
    const uint32_t id = rng() % 300 * 977 + 1000;
    const uint32_t value = rng();
    // About one step in three removes and the rest insert, so the map stays well filled while
    // removals keep opening gaps.
    if (rng() % 3 == 0) {
      const auto removed = map.remove(id);
      const auto it = model.find(id);
      // This has to stop the test on a mismatch: the next check dereferences `it`, which is valid
      // only when the model holds the id too.
      ASSERT_EQ(removed.has_value(), it != model.end());
      if (removed) {
        EXPECT_EQ(removed->get<VariantKind::U32>(), it->second);
      }
      model.erase(id);
    } else {
      map.insert(id, Variant::u32(value));
      model[id] = value;
    }
    // Catches an overwrite counted as a new entry, or a removal that leaves the count unchanged.
    ASSERT_EQ(map.size(), model.size());
  }
  for (const auto& [id, value] : model) {
    const Variant* v = map.find(id);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->get<VariantKind::U32>(), value);
  }
  // The loop above shows that no model entry was lost. This pass covers the other direction: `at`
  // throws on an id the model lacks, and the count exposes an entry visited twice or skipped.
  size_t seen = 0;
  map.for_each([&](uint32_t id, const Variant& v) {
    ++seen;
    EXPECT_EQ(model.at(id), v.get<VariantKind::U32>());
  });
  EXPECT_EQ(seen, model.size());
  // Copied before the clear, to show that the copy keeps its own entries when the source is
  // emptied.
  PropMap copy = map;
  map.clear();
  EXPECT_EQ(map.find(model.begin()->first), nullptr);
  EXPECT_EQ(copy.size(), model.size());
}

TEST(EntityKinds, FromTheClassName) {
  const struct {
    const char* name;
    EntityKind kind;
  } cases[] = {{"CC4", EntityKind::Bomb},
               {"CCSTeam", EntityKind::Team},
               {"CInferno", EntityKind::Inferno},
               {"CCSGameRulesProxy", EntityKind::GameRulesProxy},
               {"CCSPlayerController", EntityKind::PlayerController},
               {"CSmokeGrenade", EntityKind::Projectile},
               {"CFlashbangProjectile", EntityKind::Projectile},
               {"CCSPlayerGrenadeThing", EntityKind::Other},
               {"CCSPlayerPawn", EntityKind::Other},
               {"cc4", EntityKind::Other}};
  // The near misses matter most here: a player class containing "Grenade" is still Other, and
  // "cc4" shows that case counts.
  for (const auto& c : cases) EXPECT_EQ(entity_kind_of_class(c.name), c.kind) << c.name;
}

TEST(EntityTable, CreationAndDeletionRules) {
  EntityTable table;
  extend_entity_table(table, kInitialEntitySlots, EntityRecord{});
  EntityRecord r;
  r.kind = EntityKind::Other;
  r.props.insert(5, Variant::u32(1));
  EXPECT_TRUE(place_entity(table, 16383, r).has_value());
  // Index 16383 is the highest accepted, so the table ends at 16384 slots; the next index and a
  // negative one are refused.
  EXPECT_EQ(table.size(), 16384u);
  EXPECT_EQ(place_entity(table, 16384, r).error().kind(), ErrorKind::EntityNotFound);
  EXPECT_EQ(place_entity(table, -1, r).error().kind(), ErrorKind::EntityNotFound);
  // Deletion empties the record and its props in place. The slot itself remains, which is why the
  // size is still 16384 at the end.
  delete_entity(table, 16383);
  EXPECT_TRUE(table[16383].empty());
  EXPECT_TRUE(table[16383].props.empty());
  delete_entity(table, 16383);  // an empty slot
  delete_entity(table, 200000);  // beyond the end
  EXPECT_EQ(table.size(), 16384u);
}

TEST(PropIds, ElementsOfArrayLikePropsGetTheirOwnIds) {
  auto path = [](std::initializer_list<uint16_t> c) { return FieldPath::of(c); };
  // A path that shrank keeps older values in its slots past `last`; they count as 0.
  FieldPath shrunk = FieldPath::of({2, 4, 3});
  // Only `last` changes, so 4 and 3 stay in the slots. Reading slot 2 regardless would give 500000
  // + 1 + 3 = 500004 instead of the expected 500001.
  shrunk.last = 0;
  const struct {
    const char* name;
    uint32_t base;
    FieldPath path;
    std::optional<uint32_t> id;
  } cases[] = {
      {"plain field", 4321, path({3}), 4321},
      {"reserve ammo 0", 1111120, path({5, 0}), 1111120},
      {"reserve ammo 1", 1111120, path({5, 1}), 1111121},
      {"reserve ammo 2", 1111120, path({5, 2}), std::nullopt},
      {"reserve ammo, three components", 1111120, path({5, 1, 0}), std::nullopt},
      {"my weapons length", 500000, path({2, 4}), 500000},
      {"my weapons element 3", 500000, path({2, 4, 3}), 500004},
      {"my weapons, one component left", 500000, shrunk, 500001},
      {"voxel 4095", 700000, path({1, 4095}), 704096},
      {"voxel 4096", 700000, path({1, 4096}), 700000},
      {"fire position 127", 710000, path({1, 127}), 710128},
      {"fire position 128", 710000, path({1, 128}), 710000},
      {"burning 5", 720000, path({1, 5}), 720006},
      {"parent position 0", 730000, path({1, 0}), 730001},
      {"weapon attribute value", 10000000, path({7, 2, 1}), 10000002},
      {"pawn attribute definition", 21000000, path({7, 5, 0}), 21000005},
      {"ammo 14", 1111111, path({3, 1, 14}), 2222222},
      {"ammo 13", 1111111, path({3, 1, 13}), 1111111},
      {"purchase count element 4", 200000000, path({9, 0, 4, 1}), 200000004},
      {"purchase count at c[1] = 1", 200000000, path({9, 1, 4, 1}), 200000000},
      {"sell-back cost element 2", 400000000, path({9, 0, 2, 1}), 400000002},
  };
  // Offsets differ by family. Weapon element 3 gives 500000 + 1 + 3, attributes add the second
  // component without the extra 1, and purchase entries add the third unless the second is 1.
  // Out-of-range voxel and fire cells fall back to the base id, while reserve ammo yields no id at
  // all.
  for (const auto& c : cases) EXPECT_EQ(derive_prop_id(c.base, c.path), c.id) << c.name;
}

TEST(GrenadeNames, WordsOutsideThePlayerClasses) {
  EXPECT_TRUE(is_grenade_name("CSmokeGrenadeProjectile.m_nBounces"));
  EXPECT_TRUE(is_grenade_name("CMolotovGrenade.m_x"));
  EXPECT_TRUE(is_grenade_name("CInferno.m_fireCount"));
  // "Flash" occurs in the field part, and the whole text is searched, so only the earlier
  // CCSPlayer test keeps this name out.
  EXPECT_FALSE(is_grenade_name("CCSPlayerPawn.m_flFlashDuration"));
  EXPECT_FALSE(is_grenade_name("CBasePlayerWeapon.m_iClip1"));
}

TEST(PlayerTable, FindsBySteamidAbsentMatchingAbsent) {
  PlayerTable table;
  table[7] = {std::nullopt, "a", 7u, 1u, 2u};
  table[9] = {5u, "b", 9u, 2u, 3u};
  // Shares steamid 5 with pawn 9 and is added after it, so finding 3 shows that key order decides,
  // not insertion order.
  table[3] = {5u, "c", 3u, 3u, 3u};
  EXPECT_EQ(find_player_by_steamid(table, 5u), 3u) << "the first in pawn order";
  EXPECT_EQ(find_player_by_steamid(table, std::nullopt), 7u);
  EXPECT_EQ(find_player_by_steamid(table, 6u), std::nullopt);
  EXPECT_EQ(find_player_by_steamid({}, 5u), std::nullopt);
}

}  // namespace
}  // namespace kestrix::second_pass
