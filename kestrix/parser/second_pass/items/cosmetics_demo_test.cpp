// The builder's cosmetics match through the whole parse: the player fields of its weapon_fire
// events name every inventory and cosmetic prop, and each equals what the match scripted, in
// one segment and in parallel segments alike.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/second_pass/fields/field_path.h"
#include "tests/support/demo_builder/demo_builder.h"
#include "tests/support/demo_builder/scenarios.h"

namespace kestrix::second_pass {
namespace {

using C = vantora::testing::CosmeticsMatch;

// The match is built on the first call and the bytes are then shared by every test and mode, so
// they must stay read-only. A failed build is recorded as a test failure and leaves an empty
// buffer instead of ending the process.
const std::vector<uint8_t>& cosmetics_demo() {
  static const std::vector<uint8_t> bytes = [] {
    auto built = vantora::testing::build_demo(vantora::testing::cosmetics_match());
    EXPECT_TRUE(built.has_value()) << built.error().display();
    return built.has_value() ? built->bytes : std::vector<uint8_t>();
  }();
  return bytes;
}

// Props are requested without a prefix; the events report them for the acting player as "user_"
// plus this name, which is the form the cases below look up.
const std::vector<std::string> kProps = {
    "inventory",       "inventory_as_ids", "inventory_as_bitmask", "inventory_weapon_cosmetics",
    "weapon_skin",     "weapon_skin_id",   "weapon_paint_seed",    "weapon_float",
    "weapon_stickers", "glove_paint_id",   "glove_paint_seed",     "glove_paint_float",
    "glove_skin",      "agent_skin",
};

using Row = std::map<std::string, std::optional<Variant>>;

// weapon_fire rows by (tick, user name).
std::map<std::pair<int32_t, std::string>, Row> fire_rows(SecondPassMode mode) {
  // The mode is the one setting that differs between the test instances, so any difference in the
  // rows comes from how the second pass is run.
  ParseSettings s;
  s.lookup_table = &field_path_lookup_table();
  s.wanted_events = {"weapon_fire"};
  s.wanted_player_props = kProps;
  s.parse_entities = true;
  s.second_pass_mode = mode;
  auto out = run_parse(s, cosmetics_demo());
  // EXPECT is used because ASSERT cannot return from a function with a result. On a failed parse
  // the map comes back empty, and the callers then fail on their row count or on at().
  EXPECT_TRUE(out.has_value()) << out.error().display();
  std::map<std::pair<int32_t, std::string>, Row> rows;
  if (!out.has_value()) return rows;
  for (const EventRow& e : out->events) {
    if (e.name != "weapon_fire") continue;
    Row fields;
    for (const EventField& f : e.fields) fields[f.name] = f.value;
    const auto& user = fields["user_name"];
    // The key reads user, which refers into fields, and still sees its value: std::move is only a
    // cast, and the contents move when the assignment runs, after the key is built. A missing user
    // name becomes the key "", and a second shot by the same player in one tick would replace the
    // first.
    rows[{e.tick, user ? user->get<VariantKind::String>() : std::string()}] = std::move(fields);
  }
  return rows;
}

// The debug text includes the kind, so U32(0) and U64(0) count as different values, and a field
// without a value reads "None".
std::string text(const std::optional<Variant>& v) { return v ? variant_debug(*v) : "None"; }

// A missing value or one of another kind gives an empty list, so a comparison with a non-empty
// list fails instead of reading the wrong kind.
std::vector<uint32_t> cosmetic_definitions(const std::optional<Variant>& v) {
  std::vector<uint32_t> out;
  if (v && v->kind() == VariantKind::InventoryWeaponCosmetics)
    for (const InventoryWeaponCosmetic& c : *v->get<VariantKind::InventoryWeaponCosmetics>())
      out.push_back(c.item_def_index);
  return out;
}

// Player 0's rifle as the match scripted it.
InventoryWeaponCosmetic scripted_rifle() {
  // f and raw convert between a float and its 32 bits without changing them, unlike a numeric
  // cast: f(2.0f) is 0x40000000, and raw(0x40000000) is 2.0f.
  const auto f = [](float x) { return std::bit_cast<uint32_t>(x); };
  const auto raw = [](uint32_t bits) { return std::bit_cast<float>(bits); };
  InventoryWeaponCosmetic c;
  c.item_def_index = 7;
  c.item_id_high = C::kRifleItemIdHigh;
  c.item_id_low = C::kRifleItemIdLow;
  c.item_account_id = C::kRifleAccountId;
  c.original_owner_xuid = 76561198000000001ull;
  c.paint_kit = C::kRiflePaintKit;
  c.paint_seed = C::kRifleSeed;
  c.paint_wear = C::kRifleWear;
  c.entity_quality = C::kRifleQuality;
  c.stattrak_counter = static_cast<int32_t>(C::kRifleStatTrak);
  const float kit = static_cast<float>(C::kRiflePaintKit), seed = static_cast<float>(C::kRifleSeed);
  // Each entry is the attribute number, its value as a float and the same 32 bits as an integer.
  // Paint kit and seed are stored as float numbers, so their integers are converted first; the
  // StatTrak count, sticker ids and charm id are stored as plain integers, so their float side is
  // only a reinterpretation.
  c.attributes = {{6, kit, f(kit)},
                  {7, seed, f(seed)},
                  {8, C::kRifleWear, f(C::kRifleWear)},
                  {80, raw(C::kRifleStatTrak), C::kRifleStatTrak},
                  {113, raw(C::kStickerSlot0), C::kStickerSlot0},
                  {114, C::kStickerSlot0Wear, f(C::kStickerSlot0Wear)},
                  {115, C::kStickerSlot0Scale, f(C::kStickerSlot0Scale)},
                  {116, C::kStickerSlot0Rotation, f(C::kStickerSlot0Rotation)},
                  {278, C::kStickerSlot0X, f(C::kStickerSlot0X)},
                  {279, C::kStickerSlot0Y, f(C::kStickerSlot0Y)},
                  {117, raw(C::kStickerSlot1), C::kStickerSlot1},
                  {121, raw(C::kStickerSlot2), C::kStickerSlot2},
                  {122, 2.0f, f(2.0f)},
                  {C::kCharmAttribute, raw(C::kCharmId), C::kCharmId}};
  c.custom_name = C::kRifleName;
  // Two stickers are expected although attributes 113, 117 and 121 carry three ids: slot 2 yields
  // none, while its attributes stay in the list above. Slot 1 has nothing but an id, so wear, x
  // and y are 0 and scale and rotation stay unset.
  c.stickers = {{0, "Blue Snowflake", C::kStickerSlot0Wear, C::kStickerSlot0, C::kStickerSlot0X, C::kStickerSlot0Y,
                 C::kStickerSlot0Scale, C::kStickerSlot0Rotation},
                {1, "Polar Bears", 0.0f, C::kStickerSlot1, 0.0f, 0.0f, std::nullopt, std::nullopt}};
  return c;
}

class CosmeticsDemo : public ::testing::TestWithParam<SecondPassMode> {};

TEST_P(CosmeticsDemo, EventPlayerFieldsCarryTheScriptedCosmetics) {
  const auto rows = fire_rows(GetParam());
  // One row per shooter and fire tick. This is an ASSERT because the lookups below use at(), which
  // throws when a row is missing.
  ASSERT_EQ(rows.size(), std::size(C::kFireTicks) * std::size(C::kShooters));
  // Definition 43 is listed twice in the ids but sets one bit, as the bitmask records presence and
  // not number.
  const uint64_t aurora_bits = (1ull << 7) | (1ull << 42) | (1ull << 43) | (1ull << 49);
  // These values must hold at each fire tick. Fjord's knife shows the wrap of the bitmask: 507 %
  // 64 is 59, so it sets bit 59. Iris carries nothing and gets empty lists and a zero mask, which
  // differ from "None", the result for a value that could not be given.
  const struct {
    const char* user;
    const char* field;
    std::string value;
  } cases[] = {
      {"Aurora", "user_inventory", R"(StringVec(["AK-47", "knife", "Flashbang", "Flashbang", "C4 Explosive"]))"},
      {"Aurora", "user_inventory_as_ids", "U32Vec([7, 42, 43, 43, 49])"},
      {"Aurora", "user_inventory_as_bitmask", "U64(" + std::to_string(aurora_bits) + ")"},
      {"Aurora", "user_weapon_skin", R"(String("Fire Serpent"))"},
      {"Aurora", "user_weapon_skin_id", "U32(180)"},
      {"Aurora", "user_weapon_paint_seed", "U32(661)"},
      {"Aurora", "user_weapon_float", "F32(0.0123)"},
      {"Aurora", "user_glove_paint_id", "U32(10088)"},
      {"Aurora", "user_glove_paint_seed", "U32(12)"},
      {"Aurora", "user_glove_paint_float", "F32(0.33)"},
      {"Aurora", "user_glove_skin", R"(String("Unhinged"))"},
      {"Birch", "user_weapon_paint_seed", "U32(0)"},
      {"Birch", "user_weapon_float", "None"},
      {"Birch", "user_glove_skin", "None"},
      {"Fjord", "user_inventory", R"(StringVec(["Desert Eagle", "Karambit"]))"},
      {"Fjord", "user_inventory_as_bitmask", "U64(" + std::to_string((1ull << 1) | (1ull << (507 % 64))) + ")"},
      {"Fjord", "user_weapon_skin", R"(String("Doppler"))"},
      {"Iris", "user_inventory", "StringVec([])"},
      {"Iris", "user_inventory_as_ids", "U32Vec([])"},
      {"Iris", "user_inventory_as_bitmask", "U64(0)"},
      {"Iris", "user_inventory_weapon_cosmetics", "InventoryWeaponCosmetics([])"},
  };
  for (uint32_t tick : C::kFireTicks) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(tick) + " " + c.user + " " + c.field);
      const Row& row = rows.at({static_cast<int32_t>(tick), c.user});
      // Tells a field left out of the event from one present without a value; text() would show
      // the second as "None".
      ASSERT_TRUE(row.count(c.field));
      EXPECT_EQ(text(row.at(c.field)), c.value);
    }
  }

  // Birch: the bomb belongs to Aurora and the weapon table does not know item 9999; the
  // rifle comes back without a definition index but with a sticker, in a slot whose old
  // entity had the same serial and item version.
  const struct {
    uint32_t tick;
    const char* field;
    std::string value;
  } birch[] = {
      {3, "user_inventory", R"(StringVec(["AK-47", "knife"]))"},
      {3, "user_inventory_as_ids", "U32Vec([7, 42])"},
      {3, "user_weapon_stickers", "Stickers([])"},
      {7, "user_inventory", R"(StringVec(["knife"]))"},
      {7, "user_weapon_stickers",
       R"(Stickers([Sticker { slot: 0, name: "Blue Snowflake", wear: 0.0, id: 5, x: 0.0, y: 0.0, scale: None, rotation: None }]))"},
  };
  // A result kept from the old entity because serial and item version match would repeat tick 3's
  // empty sticker list. At tick 7 the sticker must appear although the rifle, having no definition
  // index, is gone from the names.
  for (const auto& c : birch) {
    SCOPED_TRACE(std::to_string(c.tick) + " Birch " + c.field);
    EXPECT_EQ(text(rows.at({static_cast<int32_t>(c.tick), "Birch"}).at(c.field)), c.value);
  }

  const Row& aurora = rows.at({3, "Aurora"});
  // The ids list 43 twice, but the cosmetics follow weapon entities, and the second flashbang is
  // an ammo count on the same entity.
  EXPECT_EQ(cosmetic_definitions(aurora.at("user_inventory_weapon_cosmetics")), (std::vector<uint32_t>{7, 42, 43, 49}))
      << "one record per distinct weapon, the bomb and grenades included";
  // Cosmetics skip the filters of the name list: the bomb that Aurora owns and the unknown item
  // stay in, while Birch's ids at this tick are just 7 and 42.
  EXPECT_EQ(cosmetic_definitions(rows.at({3, "Birch"}).at("user_inventory_weapon_cosmetics")),
            (std::vector<uint32_t>{7, 42, 49, C::kUnknownDefinition}));
  EXPECT_EQ(aurora.at("user_inventory_weapon_cosmetics")->get<VariantKind::InventoryWeaponCosmetics>()->front(),
            scripted_rifle());
  // The active weapon's sticker prop and the inventory record describe the same rifle, so both are
  // held against one scripted list.
  EXPECT_EQ(*aurora.at("user_weapon_stickers")->get<VariantKind::Stickers>(), scripted_rifle().stickers);
  const auto fjord =
      rows.at({3, "Fjord"}).at("user_inventory_weapon_cosmetics")->get<VariantKind::InventoryWeaponCosmetics>();
  EXPECT_EQ(fjord->front().stattrak_counter, -1) << "m_nFallbackStatTrak -1 as I32";
  EXPECT_EQ(fjord->front().paint_kit, C::kPawn5PaintKit);
}

TEST_P(CosmeticsDemo, AgentStaysTheFirstRealOneAfterTheMapDefault) {
  const auto rows = fire_rows(GetParam());
  // Entries pair with kFireTicks by index, so another fire tick needs another entry here. The map
  // default is reported until a real agent appears, and from then on the real one stays.
  const char* expected[] = {R"(String("customplayer_t_map_based"))", R"(String("customplayer_tm_professional_varf5"))",
                            R"(String("customplayer_tm_professional_varf5"))"};
  for (size_t i = 0; i < std::size(C::kFireTicks); ++i) {
    SCOPED_TRACE(C::kFireTicks[i]);
    EXPECT_EQ(text(rows.at({static_cast<int32_t>(C::kFireTicks[i]), "Aurora"}).at("user_agent_skin")), expected[i]);
    EXPECT_EQ(text(rows.at({static_cast<int32_t>(C::kFireTicks[i]), "Birch"}).at("user_agent_skin")), "None")
        << "no agent index on the controller";
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, CosmeticsDemo, ::testing::Values(SecondPassMode::Single, SecondPassMode::Parallel));

}  // namespace
}  // namespace kestrix::second_pass
