// Weapon cosmetics, stickers, gloves and agents over a hand-made entity world: the record's
// fields and their fallbacks, the caches' stamps, and the custom props built on them.
#include "kestrix/parser/second_pass/items/weapon_cosmetics.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "kestrix/parser/second_pass/collectors/collect_data.h"
#include "kestrix/parser/second_pass/items/item_world_test_support.h"
#include "kestrix/parser/second_pass/items/stickers.h"

namespace kestrix::second_pass {
namespace {

namespace SpecialProp = first_pass::SpecialProp;
using Opt = std::optional<Variant>;

// The entity indexes most tests share. A pawn holds kWeapon only after player_at has set it up.
constexpr uint32_t kWeapon = 300;
constexpr uint32_t kPawn = 100;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds weapons and players at fixed indexes. The table-driven tests call weapon() once per case
// on the same index and expect nothing of the previous case to show, neither in the record nor
// through the caches.
class WeaponCosmetics : public testing::ItemWorld {
 protected:
  // Passing nullopt leaves the definition index out, which makes a live weapon without a cosmetic
  // record.
  EntityRecord& weapon(Opt definition = Variant::u32(7), uint32_t index = kWeapon) {
    EntityRecord& w = entity(index, 60);
    if (definition) w.props.insert(id(SpecialProp::kItemDefinitionIndex), *definition);
    return w;
  }
  // The version goes up even when there is no value to insert, so a result cached earlier no
  // longer matches the stamp.
  void set(EntityRecord& e, size_t slot, Opt value) {
    if (value) e.props.insert(id(slot), *value);
    ++e.item_version;
  }
  // The player at kPawn, whose active weapon is kWeapon; its record may lack the pawn entity.
  PlayerRecord& player_at(bool with_pawn_entity) {
    // Without the pawn entity only the record's pawn field is cleared. The tests still pass kPawn
    // as the argument, which tells props that follow the argument from those that follow the
    // record.
    PlayerRecord& r = player(kPawn, kWeapon);
    if (!with_pawn_entity) r.pawn.reset();
    return r;
  }
  // Goes through collect_custom_prop instead of calling cosmetic_prop_value directly, so the
  // dispatch to the cosmetic props is tested as well.
  Opt prop(const char* name, uint32_t prop_id, uint32_t pawn, const PlayerRecord& player) {
    const first_pass::PropInfo info{name, name, prop_id, true, first_pass::PropCategory::Custom};
    return collect_custom_prop(p, info, pawn, player);
  }
};

TEST_F(WeaponCosmetics, DefinitionIndexDecidesTheRecordButNotTheStickers) {
  const struct {
    const char* name;
    Opt definition;
    bool has_cosmetic;
  } cases[] = {
      {"U32", Variant::u32(7), true},  {"I32", Variant::i32(7), true},        {"negative I32", Variant::i32(-1), false},
      {"F32", Variant::f32(7.0f), false}, {"absent", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntityRecord& w = weapon(c.definition);
    // Attribute 113 is the id of slot 0, and the id is the float's bit pattern, not its value.
    attributes(w, {{113, Variant::f32(std::bit_cast<float>(5u))}});
    // Asked before the stickers, so in the cases without a cosmetic the sticker call meets a null
    // record and has to read the attributes itself.
    const auto cosmetic = weapon_cosmetic_for_row(p, kWeapon);
    EXPECT_EQ(cosmetic != nullptr, c.has_cosmetic);
    if (cosmetic) {
      EXPECT_EQ(cosmetic->item_def_index, 7u);
    }
    const auto stickers = weapon_stickers_for_row(p, kWeapon);
    // An assertion, since the next line reads the first element.
    ASSERT_EQ(stickers->size(), 1u);
    EXPECT_EQ(stickers->front().name, "Blue Snowflake");
  }
  EXPECT_EQ(weapon_cosmetic_for_row(p, 5000), nullptr) << "beyond the table";
  // The list is dereferenced without a null check: even an index with no entity must give a list.
  EXPECT_TRUE(weapon_stickers_for_row(p, 5000)->empty());
}

// Shows how the three fields treat an unusable value: kit and seed become 0, wear becomes -1.0.
// The seed is the most lenient, as it also takes a U32 and cuts off fractions, while the kit needs
// a whole F32 and the wear any F32.
TEST_F(WeaponCosmetics, PaintValuesFromTheFirstThreeElements) {
  const struct {
    const char* name;
    Opt kit, seed, wear;
    uint32_t expected_kit, expected_seed;
    float expected_wear;
  } cases[] = {
      {"floats", Variant::f32(180.0f), Variant::f32(661.0f), Variant::f32(0.5f), 180, 661, 0.5f},
      {"fraction, negative, integer wear", Variant::f32(180.5f), Variant::f32(-2.0f), Variant::u32(3), 0, 0, -1.0f},
      {"integers", Variant::u32(180), Variant::u32(7), std::nullopt, 0, 7, -1.0f},
      {"non-finite seed, truncated seed", Variant::f32(kInf), Variant::f32(kInf), Variant::f32(0.0f), 0, 0, 0.0f},
      {"seed truncated", Variant::f32(-0.0f), Variant::f32(12.9f), Variant::i32(1), 0, 12, -1.0f},
      {"seed saturates", std::nullopt, Variant::f32(5e9f), std::nullopt, 0, 4294967295u, -1.0f},
      {"I32 seed", std::nullopt, Variant::i32(7), std::nullopt, 0, 0, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntityRecord& w = weapon();
    // The usual definition indexes are written too, but the record finds these three by element
    // position. A nullopt value leaves the element without a raw value.
    attribute(w, 0, Variant::u32(6), c.kit);
    attribute(w, 1, Variant::u32(7), c.seed);
    attribute(w, 2, Variant::u32(8), c.wear);
    const auto cosmetic = weapon_cosmetic_for_row(p, kWeapon);
    ASSERT_NE(cosmetic, nullptr);
    EXPECT_EQ(cosmetic->paint_kit, c.expected_kit);
    EXPECT_EQ(cosmetic->paint_seed, c.expected_seed);
    EXPECT_EQ(cosmetic->paint_wear, c.expected_wear);
  }
}

// The owner case mixes kinds on purpose: the low half is the float 2.0, and with a high half of 1
// the result is 4294967296 + 2. A quality of 0x80000000 does not fit an int32 and an account of
// 4.5 is not whole, so both are absent and not rounded or wrapped.
TEST_F(WeaponCosmetics, IdentityFields) {
  const struct {
    const char* name;
    std::vector<std::pair<size_t, Variant>> fields;
    std::optional<uint64_t> owner;
    std::optional<int32_t> quality;
    std::optional<uint32_t> account;
    std::optional<std::string> custom_name;
  } cases[] = {
      {"owner halves", {{SpecialProp::kOriginalOwnerXuidHigh, Variant::u32(1)}, {SpecialProp::kOriginalOwnerXuidLow, Variant::f32(2.0f)}},
       4294967298ull, {}, {}, {}},
      {"both halves 0", {{SpecialProp::kOriginalOwnerXuidHigh, Variant::u32(0)}, {SpecialProp::kOriginalOwnerXuidLow, Variant::u32(0)}},
       {}, {}, {}, {}},
      {"one half", {{SpecialProp::kOriginalOwnerXuidLow, Variant::u32(5)}}, {}, {}, {}, {}},
      {"quality and account", {{SpecialProp::kEntityQuality, Variant::u32(9)}, {SpecialProp::kAccountId, Variant::i32(40)}},
       {}, 9, 40u, {}},
      {"quality with the top bit, fractional account",
       {{SpecialProp::kEntityQuality, Variant::u32(0x80000000u)}, {SpecialProp::kAccountId, Variant::f32(4.5f)}}, {}, {}, {}, {}},
      {"custom name", {{SpecialProp::kCustomName, Variant::string("Mine")}}, {}, {}, {}, "Mine"},
      {"custom name of another kind", {{SpecialProp::kCustomName, Variant::i32(1)}}, {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntityRecord& w = weapon();
    // A case lists only the fields it needs; those left out must come back absent.
    for (const auto& [slot, value] : c.fields) set(w, slot, value);
    const auto cosmetic = weapon_cosmetic_for_row(p, kWeapon);
    ASSERT_NE(cosmetic, nullptr);
    EXPECT_EQ(cosmetic->original_owner_xuid, c.owner);
    EXPECT_EQ(cosmetic->entity_quality, c.quality);
    EXPECT_EQ(cosmetic->item_account_id, c.account);
    EXPECT_EQ(cosmetic->custom_name, c.custom_name);
  }
}

// An attribute of 1337 is present in the first four cases, so the expected number shows which
// source was used: -1 and 3 come from the fallback field, 1337 from the attribute. With bits
// 0x80000000 the attribute is negative as an int32 and gives no counter.
TEST_F(WeaponCosmetics, StatTrakFromTheFallbackFieldElseAttribute80) {
  const struct {
    const char* name;
    Opt fallback;
    std::optional<uint32_t> attribute_bits;
    std::optional<int32_t> expected;
  } cases[] = {
      {"I32 -1 is reported", Variant::i32(-1), 1337u, -1},
      {"U32 0xFFFFFFFF falls back", Variant::u32(0xFFFFFFFFu), 1337u, 1337},
      {"integral float", Variant::f32(3.0f), 1337u, 3},
      {"absent", std::nullopt, 1337u, 1337},
      {"negative attribute bits", std::nullopt, 0x80000000u, std::nullopt},
      {"neither", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EntityRecord& w = weapon();
    set(w, SpecialProp::kFallbackStatTrak, c.fallback);
    // Placed at element 4 to show that index 80 is searched for and not expected at a fixed
    // position.
    if (c.attribute_bits) attribute(w, 4, Variant::u32(80), Variant::f32(std::bit_cast<float>(*c.attribute_bits)));
    const auto cosmetic = weapon_cosmetic_for_row(p, kWeapon);
    ASSERT_NE(cosmetic, nullptr);
    EXPECT_EQ(cosmetic->stattrak_counter, c.expected);
  }
}

// Four of the nine elements are kept. The skipped ones lie between kept ones, so the test also
// shows that a gap does not stop the scan.
TEST_F(WeaponCosmetics, AttributeListKeepsReadableElementsInOrder) {
  EntityRecord& w = weapon();
  attribute(w, 0, Variant::u32(6), Variant::f32(44.0f));
  attribute(w, 1, Variant::u32(75), Variant::u32(12));
  attribute(w, 2, Variant::u32(76), Variant::i32(3));
  attribute(w, 3, Variant::u32(77), Variant::i32(-3));      // negative: skipped
  attribute(w, 4, Variant::i32(78), Variant::f32(1.0f));    // definition not U32: skipped
  attribute(w, 5, Variant::u32(79), std::nullopt);          // no raw value: skipped
  attribute(w, 6, Variant::u32(81), Variant::u64(1));       // other kind: skipped
  // Element 63 is the last one read. Its value is the tiny float with bit pattern 7, so it appears
  // in the list as that float and gives sticker id 7.
  attribute(w, 63, Variant::u32(113), Variant::f32(std::bit_cast<float>(7u)));
  attribute(w, 64, Variant::u32(117), Variant::f32(std::bit_cast<float>(5u)));  // beyond element 63
  const auto cosmetic = weapon_cosmetic_for_row(p, kWeapon);
  ASSERT_NE(cosmetic, nullptr);
  // Each entry is definition index, value as float, raw bits. For a float the bits are its
  // pattern, for an integer the integer itself, so 12 appears as 12.0 and 12.
  const std::vector<InventoryWeaponAttribute> expected = {
      {6, 44.0f, std::bit_cast<uint32_t>(44.0f)}, {75, 12.0f, 12}, {76, 3.0f, 3}, {113, std::bit_cast<float>(7u), 7}};
  EXPECT_EQ(cosmetic->attributes, expected);
  ASSERT_EQ(cosmetic->stickers.size(), 1u) << "only float raw values feed the stickers";
  EXPECT_EQ(cosmetic->stickers[0].id, 7u);
}

// The steps build on each other: each one changes either the props or the stamp and checks whether
// the caches notice, so their order matters.
TEST_F(WeaponCosmetics, CachedWhileSerialAndItemVersionHold) {
  EntityRecord& w = weapon(std::nullopt);
  EXPECT_EQ(weapon_cosmetic_for_row(p, kWeapon), nullptr);
  // Inserted directly, without raising item_version, so the cached null must still be returned on
  // the next line.
  w.props.insert(id(SpecialProp::kItemDefinitionIndex), Variant::u32(7));
  EXPECT_EQ(weapon_cosmetic_for_row(p, kWeapon), nullptr) << "absence is cached too";
  ++w.item_version;
  const auto first = weapon_cosmetic_for_row(p, kWeapon);
  ASSERT_NE(first, nullptr);
  // Compares pointers: a rebuilt record with equal contents would fail.
  EXPECT_EQ(weapon_cosmetic_for_row(p, kWeapon), first) << "shared, not rebuilt";
  const auto stickers = weapon_stickers_for_row(p, kWeapon);
  // Also fills the sticker cache with the empty list, which the later check after the new
  // attribute must not get back.
  EXPECT_EQ(stickers, empty_sticker_list());

  // There is no explicit version bump here, so the checks below depend on the helper raising it.
  attribute(w, 0, Variant::u32(113), Variant::f32(std::bit_cast<float>(5u)));
  const auto second = weapon_cosmetic_for_row(p, kWeapon);
  EXPECT_NE(second, first);
  // The stickers have a cache entry of their own, so a refreshed cosmetic alone does not prove
  // this.
  EXPECT_EQ(weapon_stickers_for_row(p, kWeapon)->size(), 1u);

  // Only the serial changes and item_version is left alone, so a stamp made of the version alone
  // would return the old record.
  w.serial = 61;
  w.props.insert(id(SpecialProp::kItemDefinitionIndex), Variant::u32(1));
  EXPECT_EQ(weapon_cosmetic_for_row(p, kWeapon)->item_def_index, 1u) << "a new serial is a new weapon";

}

// The cases without a pawn entity separate the routes: weapon_float and weapon_stickers give None
// although the weapon has the attributes, and weapon_paint_seed still answers 0. A sticker list
// without stickers prints as an empty list, which differs from None.
TEST_F(WeaponCosmetics, WeaponProps) {
  const auto f = [](float x) { return Variant::f32(x); };
  const struct {
    const char* name;
    uint32_t prop_id;
    std::vector<std::pair<uint32_t, Variant>> attributes;
    bool with_pawn_entity;
    std::string expected;
  } cases[] = {
      {"weapon_skin_id", 10000000, {{6, f(180.0f)}}, true, "U32(180)"},
      {"weapon_skin_id", 10000000, {{6, Variant::u32(180)}}, true, "None"},
      {"weapon_skin_id", 10000000, {}, true, "None"},
      {"weapon_skin", 420420420, {{6, f(852.0f)}}, true, "String(\"Doppler\")"},
      {"weapon_skin", 420420420, {{6, f(852.5f)}}, true, "None"},
      {"weapon_skin", 420420420, {{6, f(0.0f)}}, true, "None"},
      {"weapon_paint_seed", 10000001, {{6, f(1.0f)}, {7, f(12.7f)}}, true, "U32(12)"},
      {"weapon_paint_seed", 10000001, {{6, f(1.0f)}, {7, Variant::u32(12)}}, true, "U32(0)"},
      {"weapon_paint_seed", 10000001, {{6, f(1.0f)}, {7, f(12.0f)}}, false, "U32(0)"},
      {"weapon_float", 10000002, {{6, f(1.0f)}, {7, f(1.0f)}, {8, Variant::u32(5)}}, true, "U32(5)"},
      {"weapon_float", 10000002, {{6, f(1.0f)}, {7, f(1.0f)}, {8, f(0.25f)}}, false, "None"},
      {"weapon_stickers", 100000019, {{113, f(std::bit_cast<float>(7u))}}, false, "None"},
      {"weapon_stickers", 100000019, {{6, f(1.0f)}}, true, "Stickers([])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.expected);
    PlayerRecord& player = player_at(c.with_pawn_entity);
    // Attributes fill the elements in order, so a seed case needs an entry for element 0 and a
    // wear case entries for elements 0 and 1.
    attributes(weapon(), c.attributes);
    const Opt value = prop(c.name, c.prop_id, kPawn, player);
    // Comparing the debug text checks the kind together with the value, so U32(5) cannot pass for
    // a float.
    EXPECT_EQ(value ? variant_debug(*value) : "None", c.expected);
  }
  PlayerRecord& player = player_at(true);
  entity(kPawn, 40).props.insert(id(SpecialProp::kPawnLifeState), Variant::u32(0));  // no active weapon
  // Runs the cases again for their names and ids only; their attributes and pawn flags are not
  // applied. With no active weapon each prop gives None except the paint seed, whose default is 0.
  for (const auto& c : cases) {
    const Opt value = prop(c.name, c.prop_id, kPawn, player);
    EXPECT_EQ(value ? variant_debug(*value) : "None", c.prop_id == 10000001 ? "U32(0)" : "None") << c.name;
  }
}

// The first pawn lists its values out of order, so reading by position would give 0.33 for index
// 6. The second has no definition indexes and is read by position.
TEST_F(WeaponCosmetics, GlovesByDefinitionIndexElseByElement) {
  const auto f = [](float x) { return Variant::f32(x); };
  EntityRecord& pawn = entity(kPawn, 40);
  // Definition indexes 8, 6, 7, then a second 6 that does not count.
  attributes(pawn, {{8, f(0.33f)}, {6, f(10088.0f)}, {7, f(12.0f)}, {6, f(3.0f)}}, 20000000, 21000000);
  // This call caches all three values, so the next two are answered from the same entry.
  EXPECT_EQ(glove_attribute_value(p, kPawn, 6), f(10088.0f));
  EXPECT_EQ(glove_attribute_value(p, kPawn, 7), f(12.0f));
  EXPECT_EQ(glove_attribute_value(p, kPawn, 8), f(0.33f));
  // Index 9 is outside 6 to 8 and is refused before the entity is looked up.
  EXPECT_EQ(glove_attribute_value(p, kPawn, 9), std::nullopt);

  // Without definition indexes the first three elements stand for 6, 7 and 8.
  EntityRecord& bare = entity(kPawn + 1, 40);
  // Element 1 is left out, so index 7 has neither a match nor a value at its position and must
  // stay absent.
  attribute(bare, 0, std::nullopt, f(44.0f), 20000000, 21000000);
  attribute(bare, 2, std::nullopt, f(0.5f), 20000000, 21000000);
  EXPECT_EQ(glove_attribute_value(p, kPawn + 1, 6), f(44.0f));
  EXPECT_EQ(glove_attribute_value(p, kPawn + 1, 7), std::nullopt);
  EXPECT_EQ(glove_attribute_value(p, kPawn + 1, 8), f(0.5f));
  EXPECT_EQ(glove_attribute_value(p, 5000, 6), std::nullopt);
}

// The same value can be fine for one prop and useless for another: a U32 is no paint kit, is a
// valid seed and passes unchanged as the wear. The smallest positive float is not negative, so as
// a seed it is cut to 0 instead of being refused.
TEST_F(WeaponCosmetics, GloveProps) {
  const auto f = [](float x) { return Variant::f32(x); };
  const struct {
    const char* name;
    uint32_t prop_id;
    Variant kit_or_seed;
    std::string expected;
  } cases[] = {
      {"glove_paint_id", 20000000, f(10088.0f), "U32(10088)"},
      {"glove_paint_id", 20000000, Variant::u32(10088), "None"},
      {"glove_paint_id", 20000000, f(1.5f), "None"},
      {"glove_skin", 20000003, f(10088.0f), "String(\"Unhinged\")"},
      {"glove_skin", 20000003, f(0.0f), "None"},
      {"glove_paint_seed", 20000001, f(0.0f), "U32(0)"},
      {"glove_paint_seed", 20000001, f(std::numeric_limits<float>::denorm_min()), "U32(0)"},
      {"glove_paint_seed", 20000001, f(12.9f), "U32(12)"},
      {"glove_paint_seed", 20000001, f(-1.0f), "None"},
      {"glove_paint_seed", 20000001, f(kNaN), "None"},
      {"glove_paint_seed", 20000001, f(kInf), "None"},
      {"glove_paint_seed", 20000001, Variant::i32(5), "U32(5)"},
      {"glove_paint_seed", 20000001, Variant::i32(-5), "None"},
      {"glove_paint_seed", 20000001, Variant::u32(9), "U32(9)"},
      {"glove_paint_float", 20000002, Variant::u32(9), "U32(9)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.expected);
    PlayerRecord& player = player_at(true);
    // Chooses the definition index the prop reads: 7 for the seed, 8 for the wear and 6 for both
    // kit props.
    const uint32_t definition = c.prop_id == 20000001 ? 7 : c.prop_id == 20000002 ? 8 : 6;
    // The value sits in element 0 whatever its definition index, so seed and wear are found by
    // index and not by position.
    attributes(p.entity_table[kPawn], {{definition, c.kit_or_seed}}, 20000000, 21000000);
    const Opt value = prop(c.name, c.prop_id, kPawn, player);
    EXPECT_EQ(value ? variant_debug(*value) : "None", c.expected);
  }
}

// One long sequence in which each call may fill the agent memory for the next ones, so the
// expectations cannot be reordered.
TEST_F(WeaponCosmetics, AgentMemoryKeepsTheFirstRealAgentPerTeam) {
  constexpr uint32_t kController = 1;
  EntityRecord& controller = entity(kController, 10, EntityKind::PlayerController);
  PlayerRecord record{76561198000000001ull, "P", kPawn, kController, 2};
  const auto agent = [&](Opt index, const PlayerRecord& r) {
    // With nullopt the controller keeps the index of the previous call. No version bump is needed,
    // because the agent index is read afresh whenever the memory has no answer.
    if (index) controller.props.insert(id(SpecialProp::kPawnCharacterDefIndex), *index);
    const auto name = agent_skin_name(p, r);
    return name ? std::string(*name) : std::string("None");
  };
  EXPECT_EQ(agent(Variant::u32(5036), record), "customplayer_t_map_based") << "a default is not remembered";
  EXPECT_EQ(agent(Variant::u32(4613), record), "customplayer_tm_professional_varf5");
  EXPECT_EQ(agent(Variant::u32(5036), record), "customplayer_tm_professional_varf5") << "remembered";
  // A second real agent does not replace the first one stored for this steamid and team.
  EXPECT_EQ(agent(Variant::u32(4619), record), "customplayer_tm_professional_varf5");

  PlayerRecord other_team = record;
  // The same steamid with another team is a separate key, so the agent stored for team 2 must not
  // show here.
  other_team.team = 3;
  EXPECT_EQ(agent(Variant::u32(5037), other_team), "customplayer_ct_map_based") << "memory is per team";
  PlayerRecord no_steamid = record;
  no_steamid.steamid.reset();
  // Without a steamid the agent is reported but not stored, so the next call has to read 4619 from
  // the controller itself to store it for team 3.
  EXPECT_EQ(agent(Variant::u32(4619), no_steamid), "customplayer_ctm_st6_variantj");
  EXPECT_EQ(agent(Variant::u32(4619), other_team), "customplayer_ctm_st6_variantj") << "a real agent for team 3";
  // The controller holds the map-based default again, yet the agent stored one line above is
  // returned.
  EXPECT_EQ(agent(Variant::u32(5037), other_team), "customplayer_ctm_st6_variantj");
  EXPECT_EQ(agent(Variant::u32(1), no_steamid), "None") << "not in the agent table";
  EXPECT_EQ(agent(Variant::i32(4613), no_steamid), "None") << "not a U32";
  // Copied from the record without a steamid so that the memory cannot answer before the missing
  // controller is noticed.
  PlayerRecord no_controller = no_steamid;
  no_controller.controller.reset();
  EXPECT_EQ(agent(std::nullopt, no_controller), "None");
}

}  // namespace
}  // namespace kestrix::second_pass
