/*
 * Builds a small synthetic match for the cosmetic tests, with helpers to write it, parse it back
 * and configure rewrites for it. cosmetic_match declares the schema first, creates two players
 * with their pawns and five items in tick 1, and sends only a few changed fields in ticks 2 to 6.
 * Field paths in the assignments are plain strings that have to agree with the names and send
 * nodes declared in add_schema. write_cosmetic_match, parse_to_end and entity_at throw
 * std::runtime_error on failure, which stops a test at its setup.
 */
#include "dezi_zizozude_verizure/verify/testing/cosmetic_fixture.h"

#include <bit>
#include <fstream>
#include <stdexcept>

#include "tests/support/demo_builder/demo_builder.h"

namespace dezi::testing {
namespace {

using vantora::testing::ClassSpec;
using vantora::testing::DemoScript;
using vantora::testing::EntityOp;
using vantora::testing::EntityOpKind;
using vantora::testing::FieldAssign;
using vantora::testing::FieldSpec;
using vantora::testing::FieldValue;
using vantora::testing::TickScript;
using F = CosmeticFixture;

// The send node is the prefix under which assignments address the field: m_iAccountID with send
// node m_EconGloves is set as m_EconGloves.m_iAccountID.
FieldSpec plain(std::string name, std::string type, std::string send_node = {}) {
  return {.name = std::move(name), .type = std::move(type), .send_node = std::move(send_node)};
}

void add_schema(DemoScript& script) {
  auto& s = script.serializers;
  s.push_back({"CBodyComponentBaseAnimGraph", 0,
               {plain("m_hModel", "CStrongHandle< InfoForResourceTypeCModel >", "m_skeletonInstance.m_modelState"),
                plain("m_MeshGroupMask", "uint64", "m_skeletonInstance.m_modelState"),
                plain("m_nBodyGroupChoices", "CNetworkUtlVectorBase< int32 >", "m_skeletonInstance.m_modelState")}});
  s.push_back({"CEconItemAttribute", 0,
               {plain("m_iAttributeDefinitionIndex", "uint16"), plain("m_iRawValue32", "float32"),
                plain("m_flInitialValue", "float32"), plain("m_nRefundableCurrency", "int32"),
                plain("m_bSetBonus", "bool")}});
  // Econ data is flattened into the owning class under send nodes, as the game sends it.
  auto econ = [](const std::string& base) {
    return std::vector<FieldSpec>{
        plain("m_iItemDefinitionIndex", "uint16", base), plain("m_iEntityQuality", "int32", base),
        plain("m_iEntityLevel", "uint32", base), plain("m_iItemIDHigh", "uint32", base),
        plain("m_iItemIDLow", "uint32", base), plain("m_iAccountID", "uint32", base),
        plain("m_iInventoryPosition", "uint32", base), plain("m_bInitialized", "bool", base),
        {.name = "m_Attributes",
         .type = "CUtlVectorEmbeddedNetworkVar< CEconItemAttribute >",
         .send_node = base + ".m_NetworkedDynamicAttributes",
         .serializer = "CEconItemAttribute"},
        plain("m_szCustomName", "char[161]", base)};
  };
  std::vector<FieldSpec> item = {{.name = "CBodyComponent", .type = "CBodyComponent", .serializer = "CBodyComponentBaseAnimGraph"},
                                 plain("m_iTeamNum", "uint8"),
                                 plain("m_hOwnerEntity", "CHandle< CBaseEntity >"),
                                 plain("m_nSubclassID", "uint32"),
                                 plain("m_OriginalOwnerXuidLow", "uint32"),
                                 plain("m_nFallbackPaintKit", "int32"),
                                 plain("m_nFallbackSeed", "int32"),
                                 plain("m_flFallbackWear", "float32"),
                                 plain("m_nFallbackStatTrak", "int32"),
                                 plain("m_iClip1", "int32")};
  for (FieldSpec& f : econ("m_AttributeManager.m_Item")) item.push_back(std::move(f));
  s.push_back({"CAK47", 0, item});
  s.push_back({"CKnife", 0, item});
  s.push_back({"CCSPlayerController", 0,
               {plain("m_iszPlayerName", "char[128]"), plain("m_steamID", "uint64"), plain("m_iTeamNum", "uint8"),
                plain("m_hPlayerPawn", "CHandle< CCSPlayerPawn >")}});
  s.push_back({"CCSPlayerPawn", 0,
               {{.name = "CBodyComponent", .type = "CBodyComponent", .serializer = "CBodyComponentBaseAnimGraph"}, plain("m_iTeamNum", "uint8"),
                plain("m_iHealth", "int32"), plain("m_hController", "CHandle< CCSPlayerController >"),
                plain("m_nEconGlovesChanged", "uint8")}});
  // Has to come directly after the push of CCSPlayerPawn, because s.back() is taken to be that
  // serializer.
  for (FieldSpec& f : econ("m_EconGloves")) s.back().fields.push_back(std::move(f));
  const char* classes[] = {"CAK47", "CCSPlayerController", "CCSPlayerPawn", "CKnife"};
  // Each id is the list size before the push, so ids equal positions: in a list that starts empty,
  // CAK47 gets 0 and CKnife 3.
  for (const char* name : classes) script.classes.push_back(ClassSpec{static_cast<int32_t>(script.classes.size()), name, {}});
  script.string_tables.push_back({.name = "userinfo"});
}

FieldAssign set(std::string name, FieldValue v) { return FieldAssign{std::move(name), std::move(v), 0}; }
// Keeps the bit pattern, which lets an integer id travel in a float32 field. For the id 1 a
// numeric conversion would give 1.0f with the bits 0x3F800000, while this gives a float whose bits
// are 1.
float from_bits(uint32_t bits) { return std::bit_cast<float>(bits); }

// Econ fields under `base` with the given attributes (definition index, raw value).
void add_econ(std::vector<FieldAssign>& out, const std::string& base, uint16_t def, uint32_t account, uint32_t high,
              uint32_t low, const std::vector<std::pair<uint16_t, float>>& attributes, const std::string& name) {
  out.push_back(set(base + ".m_iItemDefinitionIndex", FieldValue(def)));
  out.push_back(set(base + ".m_iEntityQuality", FieldValue(int32_t{0})));
  out.push_back(set(base + ".m_iEntityLevel", FieldValue(uint32_t{1})));
  out.push_back(set(base + ".m_iItemIDHigh", FieldValue(high)));
  out.push_back(set(base + ".m_iItemIDLow", FieldValue(low)));
  out.push_back(set(base + ".m_iAccountID", FieldValue(account)));
  out.push_back(set(base + ".m_iInventoryPosition", FieldValue(uint32_t{0})));
  out.push_back(set(base + ".m_bInitialized", FieldValue(true)));
  out.push_back(set(base + ".m_szCustomName", FieldValue(name)));
  const std::string prefix = base + ".m_NetworkedDynamicAttributes.m_Attributes";
  // The vector field itself carries the element count and is set before the elements; an empty
  // list sends 0 and no elements.
  out.push_back(set(prefix, FieldValue(static_cast<uint32_t>(attributes.size()))));
  for (size_t i = 0; i < attributes.size(); ++i) {
    // Elements are addressed by a zero-padded index of four digits, so attribute 2 becomes .0002.
    // The buffer also holds the longest 64-bit value: a dot, 20 digits and the terminator need 22
    // bytes.
    char digits[24];
    std::snprintf(digits, sizeof digits, ".%04zu", i);
    const std::string e = prefix + digits;
    out.push_back(set(e + ".m_iAttributeDefinitionIndex", FieldValue(attributes[i].first)));
    out.push_back(set(e + ".m_iRawValue32", FieldValue(attributes[i].second)));
    out.push_back(set(e + ".m_flInitialValue", FieldValue(attributes[i].second)));
    out.push_back(set(e + ".m_nRefundableCurrency", FieldValue(int32_t{0})));
    out.push_back(set(e + ".m_bSetBonus", FieldValue(false)));
  }
}

void add_body(std::vector<FieldAssign>& out, uint64_t model, uint64_t mask, int32_t body) {
  out.push_back(set("CBodyComponent.m_skeletonInstance.m_modelState.m_hModel", FieldValue(model)));
  out.push_back(set("CBodyComponent.m_skeletonInstance.m_modelState.m_MeshGroupMask", FieldValue(mask)));
  // The body group choices are a vector too: a length of 1, then element 0000.
  out.push_back(set("CBodyComponent.m_skeletonInstance.m_modelState.m_nBodyGroupChoices", FieldValue(uint32_t{1})));
  out.push_back(set("CBodyComponent.m_skeletonInstance.m_modelState.m_nBodyGroupChoices.0000", FieldValue(body)));
}

// owner_pawn is an entity index and is turned into a handle below. account and xuid_low are
// separate inputs, so an item can name its original owner without carrying an account.
EntityOp item_op(uint32_t index, const char* cls, uint8_t team, uint32_t owner_pawn, uint32_t account, uint32_t high,
                 uint32_t low, uint16_t def, const std::vector<std::pair<uint16_t, float>>& attributes,
                 uint32_t xuid_low, uint32_t subclass = 5, uint64_t model = 0) {
  EntityOp op{EntityOpKind::Create, index, cls, F::kSerial, {}};
  // A model of 0 selects the default, 900 plus the entity index, which gives each such item its
  // own model; an item at index 20 would get 920.
  add_body(op.fields, model != 0 ? model : 900 + index, 1, 0);
  op.fields.push_back(set("m_iTeamNum", FieldValue(team)));
  op.fields.push_back(set("m_hOwnerEntity", FieldValue(F::handle(owner_pawn))));
  op.fields.push_back(set("m_nSubclassID", FieldValue(subclass)));
  add_econ(op.fields, "m_AttributeManager.m_Item", def, account, high, low, attributes, "");
  op.fields.push_back(set("m_OriginalOwnerXuidLow", FieldValue(xuid_low)));
  op.fields.push_back(set("m_nFallbackPaintKit", FieldValue(int32_t{0})));
  op.fields.push_back(set("m_nFallbackSeed", FieldValue(int32_t{0})));
  op.fields.push_back(set("m_flFallbackWear", FieldValue(0.0f)));
  op.fields.push_back(set("m_nFallbackStatTrak", FieldValue(int32_t{-1})));
  op.fields.push_back(set("m_iClip1", FieldValue(int32_t{30})));
  return op;
}

}  // namespace

DemoScript cosmetic_match() {
  DemoScript script;
  add_schema(script);
  TickScript first{.tick = 1};
  struct Player {
    uint32_t controller;
    uint32_t pawn;
    const char* name;
    uint64_t steam;
    uint8_t team;
  };
  // Controller and pawn point at each other, m_hPlayerPawn one way and m_hController the other, so
  // the pair can be found from either side. The team, 2 for Aurora and 3 for Birch, is sent on
  // both entities.
  for (const Player& p : {Player{1, F::kAuroraPawn, "Aurora", F::kAuroraSteam, 2},
                          Player{2, F::kBirchPawn, "Birch", F::kBirchSteam, 3}}) {
    first.entities.push_back({EntityOpKind::Create, p.controller, "CCSPlayerController", F::kSerial,
                              {set("m_iszPlayerName", FieldValue(std::string(p.name))), set("m_steamID", FieldValue(p.steam)),
                               set("m_iTeamNum", FieldValue(p.team)), set("m_hPlayerPawn", FieldValue(F::handle(p.pawn)))}});
    EntityOp pawn{EntityOpKind::Create, p.pawn, "CCSPlayerPawn", F::kSerial, {}};
    add_body(pawn.fields, 800 + p.pawn, 5, 0);
    pawn.fields.push_back(set("m_iTeamNum", FieldValue(p.team)));
    pawn.fields.push_back(set("m_iHealth", FieldValue(int32_t{100})));
    pawn.fields.push_back(set("m_hController", FieldValue(F::handle(p.controller))));
    // Only Aurora wears gloves. Birch's pawn sends the same fields with definition, account and
    // item id 0 and no attributes, which makes it the bare-handed target for glove rules.
    const bool gloves = p.pawn == F::kAuroraPawn;
    add_econ(pawn.fields, "m_EconGloves", gloves ? 5030 : 0, gloves ? F::kAuroraAccount : 0, 0, gloves ? 5001 : 0,
             gloves ? std::vector<std::pair<uint16_t, float>>{{6, 10006.0f}, {7, 1.0f}, {8, 0.5f}}
                    : std::vector<std::pair<uint16_t, float>>{},
             "");
    pawn.fields.push_back(set("m_nEconGlovesChanged", FieldValue(uint8_t{0})));
    first.entities.push_back(std::move(pawn));
  }
  first.entities.push_back(item_op(F::kRifle, "CAK47", 2, F::kAuroraPawn, F::kAuroraAccount, 1, 7001, 7,
                                   {{6, 44.0f}, {7, 3.0f}, {8, 0.25f}, {113, from_bits(F::kStickerId)},
                                    {299, from_bits(F::kCharmId)}},
                                   F::kAuroraAccount));
  first.entities.push_back(item_op(F::kKnife, "CKnife", 2, F::kAuroraPawn, F::kAuroraAccount, 1, 7002, 500,
                                   {{6, 38.0f}, {7, 1.0f}, {8, 0.3f}}, F::kAuroraAccount, F::kKnifeSubclass, F::kKnifeModel));
  // A knife of another definition, held by the other player, so a swap on Aurora's knife can cite
  // a mapping observed in this match.
  first.entities.push_back(item_op(F::kOtherKnife, "CKnife", 3, F::kBirchPawn, F::kBirchAccount, 1, 8002, 507,
                                   {{6, 12.0f}}, F::kBirchAccount, F::kOtherKnifeSubclass, F::kOtherKnifeModel));
  first.entities.push_back(item_op(F::kOtherRifle, "CAK47", 3, F::kBirchPawn, F::kBirchAccount, 1, 8001, 7,
                                   {{6, 12.0f}}, F::kBirchAccount));
  // Account and item id are 0 and there are no attributes; only the owner pawn and the original
  // owner field tie this rifle to Birch.
  first.entities.push_back(item_op(F::kDefaultRifle, "CAK47", 3, F::kBirchPawn, 0, 0, 0, 7, {}, F::kBirchAccount));
  script.ticks.push_back(std::move(first));
  // Updates name the entity by index and leave class and serial blank, so they depend on the
  // creates of tick 1. The clip runs from 28 at tick 2 down to 24 at tick 6, which gives every
  // item a change in each tick.
  for (uint32_t tick = 2; tick <= 6; ++tick) {
    TickScript t{.tick = tick};
    for (uint32_t index : {F::kRifle, F::kKnife, F::kOtherRifle, F::kDefaultRifle, F::kOtherKnife}) {
      EntityOp op{EntityOpKind::Update, index, {}, 0, {set("m_iClip1", FieldValue(int32_t(30 - tick)))}};
      // The raw value goes from 44 to 45 here, while the initial value sent at creation stays 44.
      if (tick == 4 && index == F::kRifle) {
        // The rifle's paint attribute is sent again: rewrites must reach delta updates too.
        op.fields.push_back(set("m_AttributeManager.m_Item.m_NetworkedDynamicAttributes.m_Attributes.0000.m_iRawValue32",
                                FieldValue(45.0f)));
      }
      t.entities.push_back(std::move(op));
    }
    t.entities.push_back({EntityOpKind::Update, F::kAuroraPawn, {}, 0, {set("m_iHealth", FieldValue(int32_t(100 - tick)))}});
    script.ticks.push_back(std::move(t));
  }
  return script;
}

void write_cosmetic_match(const std::filesystem::path& path) {
  auto truth = vantora::testing::write_demo_file(cosmetic_match(), path.string());
  if (!truth.has_value()) throw std::runtime_error("cosmetic fixture: " + truth.error().display());
}

std::unique_ptr<tessel::parser::Parser> parse_to_end(const std::filesystem::path& path) {
  // Has no callbacks: it only declares interest in entity state and entity events, and is added
  // before the run so that it applies to the whole demo.
  struct WantEntities final : tessel::parser::Observer {
    tessel::parser::Interests interests() const override {
      return tessel::parser::Interests::ENTITY_STATE | tessel::parser::Interests::ENTITY_EVENTS;
    }
  };
  auto parser = tessel::parser::Parser::from_file(path.string());
  if (!parser.has_value()) throw std::runtime_error("cosmetic fixture: " + parser.error().display());
  auto out = std::make_unique<tessel::parser::Parser>(std::move(parser).value());
  out->add_observer(WantEntities());
  auto run = out->run_to_end();
  if (!run.has_value()) throw std::runtime_error("cosmetic fixture: " + run.error().display());
  return out;
}

// Looks up by entity index, not by handle. The reference comes out of the parser's context, so the
// parser has to stay alive while it is used.
const tessel::entity::Entity& entity_at(const tessel::parser::Parser& parser, uint32_t index) {
  auto e = parser.context().entities.get_by_index(index);
  if (!e.has_value()) throw std::runtime_error("cosmetic fixture: no entity " + std::to_string(index));
  return **e;
}

// rules is a comma-separated list of rule objects without the brackets; an empty string gives an
// empty rewrites array.
std::string cosmetic_config(const std::string& rules) {
  return R"({"schema_version": 1, "players": [)"
         R"({"id": "aurora", "steam_id64": "76561198000000001", "name_hint": "aurora"},)"
         R"({"id": "birch", "steam_id64": "76561198000000002"}], "rewrites": [)" +
         rules + "]}";
}

void write_stand_in(const std::filesystem::path& path, const std::string& body) {
  {
    // The inner scope closes the stream, so the script is flushed and no longer open for writing
    // by the time it can be run; Linux refuses to execute a file that is open for writing.
    std::ofstream out(path);
    out << "#!/bin/sh\n" << body << "\n";
  }
  // A file newly created by ofstream is not executable; this replaces its mode with read, write
  // and execute for the owner only.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

}  // namespace dezi::testing
