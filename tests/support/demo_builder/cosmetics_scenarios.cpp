// The cosmetics match: weapons with finishes, StatTrak counters, stickers, a charm and item
// identities, gloves, agents that change, inventories with two flashbangs, the bomb and a
// duplicated handle, and a dead player. Ticks and values: see CosmeticsMatch.
#include <bit>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>
#include <string>

#include "tests/support/demo_builder/scenarios.h"

namespace vantora::testing {
namespace {

using C = CosmeticsMatch;

// Handles combine an entity index with a serial. The weapons created below use kWeaponSerial and
// handle() builds with it too, so change both uses together or the inventories stop matching the
// entities.
constexpr uint32_t kPawnSerial = 40;
constexpr uint32_t kWeaponSerial = 60;

FieldAssign set(std::string name, FieldValue value) { return {std::move(name), std::move(value), 0}; }
FieldSpec plain(std::string name, std::string type, std::string send_node = {}) {
  return {.name = std::move(name), .type = std::move(type), .send_node = std::move(send_node)};
}

// The reference points into script.serializers, so it must not be used after something is added to
// that vector. A missing name throws, which stops a misspelled class at once.
SerializerSpec& serializer(DemoScript& script, std::string_view name) {
  for (SerializerSpec& s : script.serializers)
    if (s.name == name) return s;
  throw std::logic_error("no serializer " + std::string(name));
}

// An attribute value given as its raw 32 bits (ids and counters travel as float bits).
FieldValue bits(uint32_t raw) { return FieldValue(std::bit_cast<float>(raw)); }

// The item identity fields, the attributes' raw values, the gloves, the agent index and the ammo.
void add_cosmetics_schema(DemoScript& script) {
  // attributes() assigns this field for each element, so it must be in the schema before any tick
  // is encoded.
  serializer(script, "CEconItemAttribute").fields.push_back(plain("m_iRawValue32", "float32"));
  // These fields sit below the item node of a weapon, while the fields without a send node sit on
  // the weapon itself.
  const std::string item = "m_AttributeManager.m_Item";
  for (const char* weapon : {"CAK47", "CDEagle", "CKnife"}) {
    auto& fields = serializer(script, weapon).fields;
    fields.push_back(plain("m_iAccountID", "uint32", item));
    fields.push_back(plain("m_iEntityQuality", "int32", item));
    fields.push_back(plain("m_nFallbackStatTrak", "int32"));
    fields.push_back(plain("m_OriginalOwnerXuidLow", "uint32"));
    fields.push_back(plain("m_OriginalOwnerXuidHigh", "uint32"));
  }
  // The flashbang and the bomb are weapons of the knife's shape.
  for (const char* name : {"CFlashbang", "CC4"}) {
    // The copy is taken after the loop above, so it includes the fields just added to the knife.
    // It is a value, not a reference, because the push_back below may move the serializers.
    SerializerSpec copy = serializer(script, "CKnife");
    copy.name = name;
    script.serializers.push_back(std::move(copy));
    // The id is the class's position in the vector, read before it grows; the demo builder refuses
    // a class whose id differs from its position.
    script.classes.push_back({static_cast<int32_t>(script.classes.size()), name, {}});
  }
  // An array of 32 counters; the scenario later sets element 14 of it.
  serializer(script, "CCSPlayer_WeaponServices").fields.push_back(plain("m_iAmmo", "uint16[32]"));
  serializer(script, "CCSPlayerPawn")
      .fields.push_back({.name = "m_Attributes",
                         .type = "CUtlVectorEmbeddedNetworkVar< CEconItemAttribute >",
                         .send_node = "m_EconGloves.m_NetworkedDynamicAttributes",
                         .serializer = "CEconItemAttribute"});
  serializer(script, "CCSPlayerController").fields.push_back(plain("m_nPawnCharacterDefIndex", "uint16"));
}

// Sets a weapon's or pawn's attribute list to (definition index, value) pairs.
std::vector<FieldAssign> attributes(const std::vector<std::pair<uint16_t, FieldValue>>& list) {
  // The first assignment gives the list its length, and the elements follow. Three pairs give the
  // length 3 and then elements 0000, 0001 and 0002.
  std::vector<FieldAssign> out = {set("m_Attributes", FieldValue(static_cast<uint32_t>(list.size())))};
  for (size_t i = 0; i < list.size(); ++i) {
    char element[32];
    // Path elements are written with at least four digits, so i = 3 gives m_Attributes.0003. A
    // size_t has at most 20 digits, which fits the buffer with its terminator.
    std::snprintf(element, sizeof element, "%04zu", i);
    const std::string prefix = std::string("m_Attributes.") + element;
    out.push_back(set(prefix + ".m_iAttributeDefinitionIndex", FieldValue(list[i].first)));
    out.push_back(set(prefix + ".m_iRawValue32", list[i].second));
  }
  return out;
}

// The second list is taken by value and its assignments are moved out, so callers can pass a
// temporary or give a list away.
void append(std::vector<FieldAssign>& out, std::vector<FieldAssign> more) {
  out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Valid only for entities created with kWeaponSerial; owner handles of pawns are built with
// kPawnSerial instead.
uint32_t handle(uint32_t index) { return entity_handle(index, kWeaponSerial); }

// The class name and serial stay blank because an update addresses an existing entity by its
// index.
EntityOp update(uint32_t index, std::vector<FieldAssign> fields) {
  return {EntityOpKind::Update, index, "", 0, std::move(fields)};
}

// Player 0's rifle: finish, seed, wear, StatTrak in attribute 80, two stickers (slot 2's wear
// is out of range), a charm attribute and the full item identity.
EntityOp finished_rifle(const MatchPlayer& owner) {
  // Two encodings are mixed here. Paint kit and seed are stored as float numbers, so 1 has the
  // bits 0x3f800000; counters and ids go through bits(), so 1 keeps the bits 0x00000001. Swapping
  // them would give a reader a wholly different value.
  std::vector<FieldAssign> fields = attributes({
      {6, FieldValue(static_cast<float>(C::kRiflePaintKit))},
      {7, FieldValue(static_cast<float>(C::kRifleSeed))},
      {8, FieldValue(C::kRifleWear)},
      {80, bits(C::kRifleStatTrak)},
      {113, bits(C::kStickerSlot0)},
      {114, FieldValue(C::kStickerSlot0Wear)},
      {115, FieldValue(C::kStickerSlot0Scale)},
      {116, FieldValue(C::kStickerSlot0Rotation)},
      {278, FieldValue(C::kStickerSlot0X)},
      {279, FieldValue(C::kStickerSlot0Y)},
      {117, bits(C::kStickerSlot1)},
      {121, bits(C::kStickerSlot2)},
      {122, FieldValue(2.0f)},
      {C::kCharmAttribute, bits(C::kCharmId)},
  });
  // The owner's 64-bit id is split over two 32-bit fields: the cast keeps the low half and the
  // shift by 32 brings down the high half.
  append(fields, {set("m_iItemIDHigh", FieldValue(C::kRifleItemIdHigh)),
                  set("m_iItemIDLow", FieldValue(C::kRifleItemIdLow)),
                  set("m_iAccountID", FieldValue(C::kRifleAccountId)),
                  set("m_iEntityQuality", FieldValue(C::kRifleQuality)),
                  set("m_OriginalOwnerXuidLow", FieldValue(static_cast<uint32_t>(owner.xuid))),
                  set("m_OriginalOwnerXuidHigh", FieldValue(static_cast<uint32_t>(owner.xuid >> 32))),
                  set("m_szCustomName", FieldValue(std::string(C::kRifleName)))});
  return update(C::kRifle, std::move(fields));
}

}  // namespace

// Builds one TickScript per tick from 1 to kTicks. Each block below adds its operations only on
// its own tick, so the match can be read as a timeline, and ticks without a block still produce an
// empty entry.
DemoScript cosmetics_match() {
  DemoScript script;
  script.header.map_name = "de_vantora_cosmetics";
  add_match_schema(script);
  // Must follow add_match_schema, because it looks up that schema's serializers by name and throws
  // when one is missing.
  add_cosmetics_schema(script);
  const auto players = match_players();
  const float interval = script.server.tick_interval;

  for (uint32_t t = 1; t <= C::kTicks; ++t) {
    TickScript tick;
    tick.tick = t;
    if (t == 1) {
      // Assigned, not appended, so the match's own entities must come before the extra weapons
      // pushed below.
      tick.entities = match_creates(players, false, interval);
      for (size_t i = 0; i < players.size(); ++i) tick.events.push_back(connect_event(players[i], i));
      const std::string owner_handle = "m_hOwnerEntity";
      // The flashbang and the bomb both name player 0's pawn as owner. Their classes come from
      // add_cosmetics_schema.
      tick.entities.push_back({EntityOpKind::Create, C::kFlashbang, "CFlashbang", kWeaponSerial,
                               {set(owner_handle, FieldValue(entity_handle(C::kPawn0, kPawnSerial))),
                                set("m_iItemDefinitionIndex", FieldValue(uint16_t{43}))}});
      tick.entities.push_back({EntityOpKind::Create, C::kBomb, "CC4", kWeaponSerial,
                               {set(owner_handle, FieldValue(entity_handle(C::kPawn0, kPawnSerial))),
                                set("m_iItemDefinitionIndex", FieldValue(uint16_t{49}))}});
      // Created with the knife's class but a definition index of its own, so the class alone does
      // not tell what the item is. It belongs to player 1.
      tick.entities.push_back({EntityOpKind::Create, C::kUnknownItem, "CKnife", kWeaponSerial,
                               {set(owner_handle, FieldValue(entity_handle(C::kPawn1, kPawnSerial))),
                                set("m_iItemDefinitionIndex", FieldValue(C::kUnknownDefinition))}});
    }
    if (t == C::kCosmeticsTick) {
      tick.entities.push_back(finished_rifle(players[0]));
      // Player 0 carries rifle, knife, two flashbangs and the bomb; the rifle's handle twice.
      std::vector<FieldAssign> pawn0 = array_assign(
          "m_pWeaponServices.m_hMyWeapons", {FieldValue(handle(C::kRifle)), FieldValue(handle(C::kRifle + 1)),
                                             FieldValue(handle(C::kFlashbang)), FieldValue(handle(C::kBomb)),
                                             FieldValue(handle(C::kRifle))});
      // The handle list names the flashbang entity once; the count of two comes from this ammo
      // element.
      pawn0.push_back(set("m_pWeaponServices.m_iAmmo.0014", FieldValue(uint16_t{2})));
      // Gloves: the attribute order differs from the definition order 6, 7, 8.
      append(pawn0, attributes({{8, FieldValue(C::kGloveWear)},
                                {6, FieldValue(static_cast<float>(C::kGlovePaintKit))},
                                {7, FieldValue(static_cast<float>(C::kGloveSeed))}}));
      // The handles, ammo and gloves go out as one update of the pawn.
      tick.entities.push_back(update(C::kPawn0, std::move(pawn0)));
      // Player 1 lists the bomb it does not own and an item the weapon table does not know.
      tick.entities.push_back(update(
          C::kPawn1, array_assign("m_pWeaponServices.m_hMyWeapons",
                                  {FieldValue(handle(C::kPawn1Rifle)), FieldValue(handle(C::kPawn1Rifle + 1)),
                                   FieldValue(handle(C::kBomb)), FieldValue(handle(C::kUnknownItem))})));
      // Player 5: a finish and StatTrak -1 in the fallback field; a Karambit.
      std::vector<FieldAssign> rifle5 = attributes({{6, FieldValue(static_cast<float>(C::kPawn5PaintKit))}});
      // The negative counter sits in the fallback field, and this rifle has no attribute 80, so
      // nothing else supplies a StatTrak value.
      rifle5.push_back(set("m_nFallbackStatTrak", FieldValue(int32_t{-1})));
      tick.entities.push_back(update(C::kPawn5Rifle, std::move(rifle5)));
      // The entity after the rifle is the player's knife; only its definition index changes, its
      // class stays.
      tick.entities.push_back(update(C::kPawn5Rifle + 1, {set("m_iItemDefinitionIndex", FieldValue(C::kKarambit))}));
      // Health and life state change in the same update, so no tick shows the pawn with only one
      // of them changed.
      tick.entities.push_back(update(C::kDeadPawn, {set("m_iHealth", FieldValue(int32_t{0})),
                                                    set("m_lifeState", FieldValue(uint8_t{2}))}));
    }
    // Player 1's handle list is not rewritten when the rifle goes, so from here until it returns
    // the list names an entity that does not exist.
    if (t == C::kRifleGoneTick) tick.entities.push_back({EntityOpKind::Delete, C::kPawn1Rifle, "", 0, {}});
    if (t == C::kRifleBackTick)
      tick.entities.push_back({EntityOpKind::Create, C::kPawn1Rifle, "CAK47", kWeaponSerial,
                               attributes({{113, bits(C::kStickerSlot0)}})});
    // The agent goes from map based to a real one and back. The first step shares its tick with
    // the other cosmetics, and all three update the same controller.
    for (const auto& [agent_tick, agent] : {std::pair{C::kCosmeticsTick, C::kMapBasedAgent},
                                            std::pair{C::kRealAgentTick, C::kRealAgent},
                                            std::pair{C::kAgentBackTick, C::kMapBasedAgent}})
      if (t == agent_tick)
        tick.entities.push_back(update(MatchLayout::kController, {set("m_nPawnCharacterDefIndex", FieldValue(agent))}));
    // On each fire tick every slot in kShooters fires once, so the number of shots is the product
    // of the two lists.
    for (uint32_t fire_tick : C::kFireTicks) {
      if (t != fire_tick) continue;
      for (size_t slot : C::kShooters)
        tick.events.push_back({"weapon_fire", {static_cast<int32_t>(slot + 2), std::string("weapon_ak47"), false}});
    }
    // Pushed for every t, even when nothing was added, so tick numbers run without gaps.
    script.ticks.push_back(std::move(tick));
  }
  return script;
}

}  // namespace vantora::testing
