// Inventory rules and snapshots over a hand-made entity world: which carried weapons the
// names, ids and bits report, and when a snapshot and its cosmetics are reused.
#include "kestrix/parser/second_pass/items/inventory.h"

#include <gtest/gtest.h>

#include <functional>

#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/second_pass/items/item_world_test_support.h"

namespace kestrix::second_pass {
namespace {

namespace SpecialProp = first_pass::SpecialProp;

// These are entity indexes in the hand-made world; kOtherPawn serves only as a bomb owner in a
// handle and is given no entity or player record here.
constexpr uint32_t kPawn = 100;
constexpr uint32_t kOtherPawn = 101;
constexpr uint32_t kRifle = 200, kKnife = 201, kFlash = 202, kBomb = 203, kKarambit = 204, kUnknown = 205;

// Each test starts with six weapon entities and no pawn. Pawns come from carrier, and a test that
// edits props after a snapshot was taken must advance entity_state_version itself, since writing a
// prop does not.
class Inventory : public testing::ItemWorld {
 protected:
  void SetUp() override {
    for (const auto& [index, definition] : std::vector<std::pair<uint32_t, uint32_t>>{
             {kRifle, 7}, {kKnife, 42}, {kFlash, 43}, {kBomb, 49}, {kKarambit, 507}, {kUnknown, 9999}}) {
      // Serial 60 is the one carrier puts into its weapon handles, so the two have to change
      // together.
      EntityRecord& w = entity(index, 60, index == kBomb ? EntityKind::Bomb : EntityKind::Other);
      w.props.insert(id(SpecialProp::kItemDefinitionIndex), Variant::u32(definition));
    }
    p.bomb_entity = kBomb;
    owns_bomb(kPawn);
  }
  void owns_bomb(uint32_t pawn) {
    // A handle keeps the entity index in its low 14 bits and the serial above them. Serial 40 is
    // what player() gives a pawn, so pawn 100 gives 40 * 16384 + 100 = 655460.
    p.entity_table[kBomb].props.insert(id(SpecialProp::kOwnerEntity), Variant::u32((40u << 14) | pawn));
    // The prop is written straight into the record, so without this step a snapshot cached at the
    // current version would still answer with the old owner.
    p.entity_state_version += 1;
  }
  // A living pawn whose m_hMyWeapons lists `weapons` (as handles).
  EntityRecord& carrier(uint32_t pawn, const std::vector<uint32_t>& weapons) {
    // player() places a new record at the pawn's index and advances entity_state_version, so a
    // loop can call carrier for the same pawn without an old snapshot answering. It also sets life
    // state 0, which counts as alive.
    player(pawn, std::nullopt);
    EntityRecord& e = p.entity_table[pawn];
    e.props.insert(500000, Variant::u32(static_cast<uint32_t>(weapons.size())));
    // Prop 500000 holds the count and 500001 + k the handle of element k, so the elements are
    // numbered from 1 in the prop ids.
    for (uint32_t k = 0; k < weapons.size(); ++k) e.props.insert(500001 + k, Variant::u32((60u << 14) | weapons[k]));
    return e;
  }
  // Collects one custom prop and renders it as text, with "None" for no value, so a table can tell
  // an empty list from an absent one.
  std::string value(uint32_t prop_id, uint32_t pawn) {
    const first_pass::PropInfo info{"inventory", "inventory", prop_id, true, first_pass::PropCategory::Custom};
    const auto v = collect_custom_prop(p, info, pawn, p.player_table[pawn]);
    return v ? variant_debug(*v) : "None";
  }
  // Returns an empty vector both for no value and for an empty list; a test that must tell them
  // apart uses value(100100027, ...) instead.
  std::vector<uint32_t> cosmetic_definitions(uint32_t pawn) {
    const first_pass::PropInfo info{"inventory_weapon_cosmetics", "", 100100027, true, first_pass::PropCategory::Custom};
    const auto v = collect_custom_prop(p, info, pawn, p.player_table[pawn]);
    std::vector<uint32_t> out;
    if (!v) return out;
    for (const auto& c : *v->get<VariantKind::InventoryWeaponCosmetics>()) out.push_back(c.item_def_index);
    return out;
  }
};

TEST_F(Inventory, WhatNamesIdsAndBitsReport) {
  // Names and ids repeat a grenade by its ammo and leave out a bomb owned by another pawn and
  // unknown items. Cosmetics have one entry per distinct weapon entity: two flashbangs give {43}
  // once, and the other pawn's bomb still gives 49.
  const struct {
    const char* name;
    std::vector<uint32_t> weapons;
    std::optional<uint32_t> flash_ammo;
    uint32_t bomb_owner;
    std::string names, ids;
    // An item definition below 64 sets the bit of its own number, so 7 and 42 give 128 +
    // 4398046511104. Definition 507 does not fit in 64 bits that way and is reported as bit 59.
    uint64_t bits;
    std::vector<uint32_t> cosmetics;
  } cases[] = {
      {"rifle and knife", {kRifle, kKnife}, {}, kPawn, R"(StringVec(["AK-47", "knife"]))", "U32Vec([7, 42])",
       (1ull << 7) | (1ull << 42), {7, 42}},
      {"two flashbangs", {kFlash}, 2, kPawn, R"(StringVec(["Flashbang", "Flashbang"]))", "U32Vec([43, 43])", 1ull << 43, {43}},
      {"one flashbang", {kFlash}, 1, kPawn, R"(StringVec(["Flashbang"]))", "U32Vec([43])", 1ull << 43, {43}},
      {"own bomb", {kBomb}, {}, kPawn, R"(StringVec(["C4 Explosive"]))", "U32Vec([49])", 1ull << 49, {49}},
      {"someone else's bomb", {kRifle, kBomb}, {}, kOtherPawn, R"(StringVec(["AK-47"]))", "U32Vec([7])", 1ull << 7, {7, 49}},
      {"a handle twice", {kKnife, kRifle, kKnife}, {}, kPawn, R"(StringVec(["knife", "AK-47"]))", "U32Vec([42, 7])",
       (1ull << 7) | (1ull << 42), {42, 7}},
      {"knife 507 sets bit 59", {kKarambit}, {}, kPawn, R"(StringVec(["Karambit"]))", "U32Vec([507])", 1ull << 59, {507}},
      {"unknown item: cosmetics only", {kUnknown, kRifle}, {}, kPawn, R"(StringVec(["AK-47"]))", "U32Vec([7])", 1ull << 7,
       {9999, 7}},
      {"a handle to an empty slot", {4000, kRifle}, {}, kPawn, R"(StringVec(["AK-47"]))", "U32Vec([7])", 1ull << 7, {7}},
      {"nothing", {}, {}, kPawn, "StringVec([])", "U32Vec([])", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntityRecord& pawn = carrier(kPawn, c.weapons);
    // The ammo prop has to be in place before the first value() call below, because that call may
    // cache a snapshot for the current version.
    if (c.flash_ammo) pawn.props.insert(2222222, Variant::u32(*c.flash_ammo));
    owns_bomb(c.bomb_owner);
    EXPECT_EQ(value(100000000, kPawn), c.names);
    EXPECT_EQ(value(100100020, kPawn), c.ids);
    EXPECT_EQ(value(100100026, kPawn), "U64(" + std::to_string(c.bits) + ")");
    EXPECT_EQ(cosmetic_definitions(kPawn), c.cosmetics);
  }
}

TEST_F(Inventory, WeaponCountBeyondTheHandles) {
  // Handles 1 and 3 of a count far above what the pawn holds (element 2 missing).
  EntityRecord& pawn = carrier(kPawn, {});
  // Replaces the count of 0 that carrier wrote. The elements are then inserted out of order, yet
  // the result follows element numbers: 42 from element 1, then 7 from element 3.
  pawn.props.insert(500000, Variant::u32(0xFFFFFFFFu));
  pawn.props.insert(500003, Variant::u32((60u << 14) | kRifle));
  pawn.props.insert(500001, Variant::u32((60u << 14) | kKnife));
  // This element is an I32 where the handles are U32. It adds no weapon and does not end the read,
  // as the rifle behind it is still reported.
  pawn.props.insert(500002, Variant::i32(5));
  EXPECT_EQ(value(100100020, kPawn), "U32Vec([42, 7])");
  // Count 2 covers elements 1 and 2, so the rifle in element 3 drops out and only 42 remains.
  pawn.props.insert(500000, Variant::u32(2));
  // The call above cached a snapshot at the old version, which would hide the new count.
  p.entity_state_version += 1;
  EXPECT_EQ(value(100100020, kPawn), "U32Vec([42])") << "elements beyond the count are not read";
}

TEST_F(Inventory, DeadOrUnreadablePlayers) {
  // Two outcomes are kept apart: a pawn that is not readably alive gives empty results, while a
  // living pawn whose weapon count cannot be read gives no value at all.
  const struct {
    const char* name;
    std::optional<Variant> life_state;
    std::optional<Variant> count;
    std::string names, ids, bits, cosmetics;
  } cases[] = {
      {"dead", Variant::u32(2), Variant::u32(1), "StringVec([])", "U32Vec([])", "U64(0)", "InventoryWeaponCosmetics([])"},
      {"life state unreadable", Variant::i32(0), Variant::u32(1), "StringVec([])", "U32Vec([])", "U64(0)",
       "InventoryWeaponCosmetics([])"},
      {"life state absent", std::nullopt, Variant::u32(1), "StringVec([])", "U32Vec([])", "U64(0)",
       "InventoryWeaponCosmetics([])"},
      {"weapon count not U32", Variant::u32(0), Variant::i32(1), "None", "None", "None", "None"},
      {"no weapon count", Variant::u32(0), std::nullopt, "None", "None", "None", "None"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntityRecord& pawn = carrier(kPawn, {kRifle});
    // carrier has already written a living state and a count of 1, so both are removed first;
    // otherwise an absent value in the table would leave those defaults standing.
    pawn.props.remove(id(SpecialProp::kPawnLifeState));
    pawn.props.remove(500000);
    if (c.life_state) pawn.props.insert(id(SpecialProp::kPawnLifeState), *c.life_state);
    if (c.count) pawn.props.insert(500000, *c.count);
    EXPECT_EQ(value(100000000, kPawn), c.names);
    EXPECT_EQ(value(100100020, kPawn), c.ids);
    EXPECT_EQ(value(100100026, kPawn), c.bits);
    EXPECT_EQ(value(100100027, kPawn), c.cosmetics);
  }
  const auto dead = inventory_snapshot(p, kPawn, true);
  ASSERT_EQ(dead, nullptr) << "the last case has no weapon count";
  // carrier brings back the weapon count and a new version, and life state 1 then makes the pawn
  // not alive, so the snapshot exists but is empty.
  carrier(kPawn, {kRifle}).props.insert(id(SpecialProp::kPawnLifeState), Variant::u32(1));
  EXPECT_EQ(inventory_snapshot(p, kPawn, true)->cosmetics, empty_cosmetics_list()) << "the shared empty list";
}

TEST_F(Inventory, SnapshotIsUpgradedNotRebuiltWhileNothingChanged) {
  EntityRecord& pawn = carrier(kPawn, {kRifle, kKnife});
  EXPECT_EQ(value(100100020, kPawn), "U32Vec([7, 42])");
  // The false argument means cosmetics are not asked for, so the entry built by the ids prop comes
  // back without them.
  const InventorySnapshot* first = inventory_snapshot(p, kPawn, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->cosmetics, nullptr) << "cosmetics wait until they are asked for";
  // A change the version counter does not see: a rebuild would notice it, an upgrade does not.
  pawn.props.insert(500000, Variant::u32(1));
  // Asking for cosmetics fills them into the cached entry from its stored weapons. A rebuild would
  // read the count of 1 and give {7} alone.
  EXPECT_EQ(cosmetic_definitions(kPawn), (std::vector<uint32_t>{7, 42}));
  EXPECT_EQ(value(100100020, kPawn), "U32Vec([7, 42])");
  // Comparing addresses shows that the entry was completed in place and not replaced.
  EXPECT_EQ(inventory_snapshot(p, kPawn, false), first) << "the same cached entry";
  EXPECT_EQ(p.item_caches.inventory_snapshots.size(), 1u);

  p.entity_state_version += 1;
  EXPECT_EQ(value(100100020, kPawn), "U32Vec([7])") << "a new version rebuilds";
  EXPECT_EQ(value(100000000, kPawn), R"(StringVec(["AK-47"]))") << "names are never cached";
}

TEST_F(Inventory, CosmeticsCarryOverWhileOwnerAndWeaponsHold) {
  carrier(kPawn, {kRifle, kKnife});
  const auto cosmetics = inventory_snapshot(p, kPawn, true)->cosmetics;
  ASSERT_NE(cosmetics, nullptr);

  p.entity_state_version += 1;  // something unrelated changed
  // The version differs, so the entry is built again, but pawn serial, steamid, team and weapon
  // states still match and the same list is kept.
  EXPECT_EQ(inventory_snapshot(p, kPawn, false)->cosmetics, cosmetics) << "taken over without asking";

  // Each change touches one of the values a list depends on. The changes add up from case to case,
  // so each result is compared with the one just before it.
  const struct {
    const char* name;
    std::function<void()> change;
  } changes[] = {
      {"a weapon's item changed", [&] { ++p.entity_table[kKnife].item_version; }},
      {"the player's team changed", [&] { p.player_table[kPawn].team = 3; }},
      {"the player's steamid changed", [&] { p.player_table[kPawn].steamid = 2; }},
      {"the pawn's serial changed", [&] { p.entity_table[kPawn].serial += 1; }},
      {"a weapon was replaced", [&] { entity(kKnife, 61).props.insert(id(SpecialProp::kItemDefinitionIndex), Variant::u32(42)); }},
  };
  auto previous = cosmetics;
  for (const auto& c : changes) {
    SCOPED_TRACE(c.name);
    c.change();
    // Without a new version the cached entry would be returned before any of these values were
    // compared.
    p.entity_state_version += 1;
    const auto now = inventory_snapshot(p, kPawn, true)->cosmetics;
    ASSERT_NE(now, nullptr);
    // This compares the lists' identity, not their content: the replaced knife has definition 42
    // again and must still lead to a new list.
    EXPECT_NE(now, previous) << "built again";
    previous = now;
  }
}

// The cache holds one entry per pawn. A lookup needs both the pawn and the exact version, and
// storing hands back the entry it displaced, or nothing for a new pawn.
TEST(InventoryCache, FindAndStore) {
  InventorySnapshotCache cache;
  InventorySnapshot s;
  s.version = 4;
  s.item_def_indexes = {7};
  EXPECT_FALSE(store_inventory_snapshot(cache, 100, s).has_value());
  EXPECT_NE(find_inventory_snapshot(cache, 100, 4), nullptr);
  EXPECT_EQ(find_inventory_snapshot(cache, 100, 5), nullptr) << "another version";
  EXPECT_EQ(find_inventory_snapshot(cache, 101, 4), nullptr);
  s.version = 5;
  const auto replaced = store_inventory_snapshot(cache, 100, s);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->version, 4u);
  EXPECT_NE(find_inventory_snapshot(cache, 100, 5), nullptr);
}

}  // namespace
}  // namespace kestrix::second_pass
