/*
 * Reads the cosmetic state of weapons, gloves and agents from entity props and answers the custom
 * props built on it. A weapon prop goes from a pawn to its active weapon and then either reads a
 * raw attribute or asks one of the row functions, which keep their results in the parser's item
 * caches. Cached weapon and glove results hold while the entity's stamp is unchanged, whereas
 * agents are remembered by steamid and team. The caches are filled through a const parser, so even
 * lookups change shared state.
 */
#include "kestrix/parser/second_pass/items/weapon_cosmetics.h"

#include <cmath>
#include <string>
#include <vector>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "kestrix/parser/second_pass/items/item_caches.h"
#include "kestrix/parser/second_pass/items/item_values.h"
#include "kestrix/parser/second_pass/items/stickers.h"
#include "kestrix/parser/second_pass/parser.h"

namespace kestrix::second_pass {
namespace {

namespace custom_prop = first_pass::custom_prop;

namespace SpecialProp = first_pass::SpecialProp;
using first_pass::kPawnAttributeDefinitionBase;
using first_pass::kPawnAttributeValueBase;
using first_pass::kWeaponAttributeDefinitionBase;
using first_pass::kWeaponAttributeValueBase;

// Elements from 64 up are not read, for weapons and pawns alike.
constexpr uint32_t kAttributeSlots = 64;
constexpr uint32_t kStatTrakAttribute = 80;
constexpr uint32_t kGloveFirstAttribute = 6;  // 6 paint kit, 7 seed, 8 wear

// Null means either that the parser has no prop id for this slot or that the entity holds no value
// for it; callers treat both alike.
const Variant* special_on(const SecondPassParser& parser, size_t slot, const EntityRecord& record) {
  const auto id = parser.special_ids()[slot];
  return id ? record.props.find(*id) : nullptr;
}

// Attribute elements 0 to 63 of a weapon: every readable attribute, and (definition index,
// float bits) of those whose raw value is a float, for the stickers.
void read_weapon_attributes(const EntityRecord& weapon, std::vector<InventoryWeaponAttribute>* attributes,
                            std::vector<StickerAttribute>& sticker_pairs) {
  for (uint32_t n = 0; n < kAttributeSlots; ++n) {
    const Variant* index = weapon.props.find(kWeaponAttributeDefinitionBase + n);
    // A gap does not end the scan: an element without a usable index is skipped and later ones
    // still count.
    if (index == nullptr || index->kind() != VariantKind::U32) continue;
    const Variant* raw = weapon.props.find(kWeaponAttributeValueBase + n);
    if (raw == nullptr) continue;
    const uint32_t definition = index->get<VariantKind::U32>();
    float value;
    switch (raw->kind()) {
      case VariantKind::F32:
        value = raw->get<VariantKind::F32>();
        // The bits are passed on, not the number: sticker id 5 arrives as the float whose bit
        // pattern is 5, and converting that float to an integer would give 0.
        sticker_pairs.emplace_back(definition, *raw_value_bits(*raw));
        break;
      case VariantKind::U32: value = static_cast<float>(raw->get<VariantKind::U32>()); break;
      case VariantKind::I32:
        // Inside the switch, continue moves on to the next element, so a negative value reaches
        // neither list.
        if (raw->get<VariantKind::I32>() < 0) continue;
        value = static_cast<float>(raw->get<VariantKind::I32>());
        break;
      default: continue;
    }
    // A null list means the caller wants only the sticker pairs. The raw bits are kept beside the
    // float because large integers lose precision in it and because some attributes store an
    // integer in the float's bits.
    if (attributes != nullptr) attributes->push_back({definition, value, *raw_value_bits(*raw)});
  }
}

// Builds the record anew on each call; weapon_cosmetic_for_row does the caching. Paint kit, seed
// and wear are taken from elements 0, 1 and 2 by position, without looking at their definition
// indexes, while stickers and the StatTrak attribute are found by definition index.
std::shared_ptr<const InventoryWeaponCosmetic> build_weapon_cosmetic(const SecondPassParser& parser,
                                                                     const EntityRecord& w) {
  // The definition index counts as a U32, or an I32 that is not negative; a float does not.
  const Variant* definition_value = special_on(parser, SpecialProp::kItemDefinitionIndex, w);
  // unsigned_integral also accepts whole floats, as the owner halves below rely on, so F32 has to
  // be turned away first.
  if (definition_value == nullptr || definition_value->kind() == VariantKind::F32) return nullptr;
  const auto definition = unsigned_integral(definition_value);
  if (!definition) return nullptr;
  auto c = std::make_shared<InventoryWeaponCosmetic>();
  c->item_def_index = *definition;
  c->item_id_high = unsigned_integral(special_on(parser, SpecialProp::kItemIdHigh, w));
  c->item_id_low = unsigned_integral(special_on(parser, SpecialProp::kItemIdLow, w));
  c->item_account_id = unsigned_integral(special_on(parser, SpecialProp::kAccountId, w));
  const auto low = unsigned_integral(special_on(parser, SpecialProp::kOriginalOwnerXuidLow, w));
  const auto high = unsigned_integral(special_on(parser, SpecialProp::kOriginalOwnerXuidHigh, w));
  // High 1 and low 2 give 4294967298. The high half is widened before the shift, since shifting a
  // 32-bit value by 32 is undefined. Two zero halves count as no owner.
  if (low && high && (*low != 0 || *high != 0)) c->original_owner_xuid = (uint64_t{*high} << 32) | *low;

  // Only a whole, non-negative F32 counts. 180.5, or 180 held as a U32, gives 0, the same as no
  // value.
  c->paint_kit = unsigned_integral_of_float(w.props.find(kWeaponAttributeValueBase)).value_or(0);
  if (const Variant* seed = w.props.find(kWeaponAttributeValueBase + 1); seed != nullptr) {
    if (seed->kind() == VariantKind::F32) {
      const float f = seed->get<VariantKind::F32>();
      // Fractions are cut off and large values clamped: 12.9 gives 12 and 5e9 gives 4294967295.
      // The finite check also catches NaN, which the comparison with 0 lets by.
      c->paint_seed = f < 0.0f || !std::isfinite(f) ? 0 : saturating_u32(f);
    } else if (seed->kind() == VariantKind::U32) {
      c->paint_seed = seed->get<VariantKind::U32>();
    }
  }
  const Variant* wear = w.props.find(kWeaponAttributeValueBase + 2);
  // -1.0 stands for no wear, because 0.0 is a possible wear.
  c->paint_wear = wear != nullptr && wear->kind() == VariantKind::F32 ? wear->get<VariantKind::F32>() : -1.0f;
  c->entity_quality = signed_integral(special_on(parser, SpecialProp::kEntityQuality, w));

  std::vector<StickerAttribute> sticker_pairs;
  // Has to run before the StatTrak search below, which walks the list filled here.
  read_weapon_attributes(w, &c->attributes, sticker_pairs);
  c->stickers = stickers_from_attributes(sticker_pairs);

  c->stattrak_counter = signed_integral(special_on(parser, SpecialProp::kFallbackStatTrak, w));
  // A fallback of -1 held as an I32 is a value and is kept. A U32 of 0xFFFFFFFF does not fit an
  // int32, so it counts as absent and the attribute is searched.
  if (!c->stattrak_counter) {
    for (const InventoryWeaponAttribute& a : c->attributes) {
      if (a.definition_index != kStatTrakAttribute) continue;
      // The counter is an integer stored in the value's bits, so the converted float is not used.
      // The first element with this index decides: if its bits are negative as an int32, the
      // search still stops and the counter stays absent.
      if (static_cast<int32_t>(a.raw_value_bits) >= 0) c->stattrak_counter = static_cast<int32_t>(a.raw_value_bits);
      break;
    }
  }
  if (const Variant* name = special_on(parser, SpecialProp::kCustomName, w);
      name != nullptr && name->kind() == VariantKind::String)
    c->custom_name = name->get<VariantKind::String>();
  return c;
}

}  // namespace

// The mask keeps the entity index and drops the rest of the handle. The result is not checked
// against the entity table, so callers look it up with live_entity before using it.
std::optional<uint32_t> active_weapon_of(const SecondPassParser& parser, uint32_t pawn) {
  const EntityRecord* record = live_entity(parser.entity_table, pawn);
  const Variant* handle = record ? special_on(parser, SpecialProp::kPawnActiveWeapon, *record) : nullptr;
  if (handle == nullptr || handle->kind() != VariantKind::U32) return std::nullopt;
  return handle->get<VariantKind::U32>() & kEntityHandleMask;
}

std::shared_ptr<const InventoryWeaponCosmetic> weapon_cosmetic_for_row(const SecondPassParser& parser,
                                                                       uint32_t weapon) {
  const EntityRecord* w = live_entity(parser.entity_table, weapon);
  if (w == nullptr) return nullptr;
  auto& cache = parser.item_caches.weapon_cosmetics;
  // A null record is cached as well, so a weapon without a usable definition index is not built
  // again until its stamp changes. Code that changes a weapon's props must therefore change its
  // stamp too, or the old answer stays.
  if (auto it = cache.find(weapon); it != cache.end() && it->second.stamp == item_stamp(*w)) return it->second.cosmetic;
  auto cosmetic = build_weapon_cosmetic(parser, *w);
  cache[weapon] = {item_stamp(*w), cosmetic};
  return cosmetic;
}

// Has its own cache beside the cosmetic one, with the same stamp rule. An index without a live
// entity gives the shared empty list and is not cached, as there is no stamp to store.
SharedList<Sticker> weapon_stickers_for_row(const SecondPassParser& parser, uint32_t weapon) {
  const EntityRecord* w = live_entity(parser.entity_table, weapon);
  auto& cache = parser.item_caches.weapon_stickers;
  if (w != nullptr) {
    if (auto it = cache.find(weapon); it != cache.end() && it->second.stamp == item_stamp(*w)) return it->second.stickers;
  }
  std::vector<Sticker> stickers;
  // The cosmetic's stickers are copied because the record is shared and const. A null cosmetic
  // with a live weapon means its definition index was unusable; the attributes are then read
  // directly, so the stickers survive.
  if (const auto cosmetic = weapon_cosmetic_for_row(parser, weapon)) {
    stickers = cosmetic->stickers;
  } else if (w != nullptr) {
    std::vector<StickerAttribute> pairs;
    read_weapon_attributes(*w, nullptr, pairs);
    stickers = stickers_from_attributes(pairs);
  }
  SharedList<Sticker> list =
      stickers.empty() ? empty_sticker_list() : std::make_shared<const std::vector<Sticker>>(std::move(stickers));
  if (w != nullptr) cache[weapon] = {item_stamp(*w), list};
  return list;
}

std::optional<std::string_view> weapon_paint_kit_name(const SecondPassParser& parser, uint32_t weapon) {
  const EntityRecord* w = live_entity(parser.entity_table, weapon);
  if (w == nullptr) return std::nullopt;
  // Unlike the record's paint_kit, an unusable value stays absent here instead of becoming 0, so
  // 852.5 does not lead to a lookup of kit 0.
  const auto kit = unsigned_integral_of_float(w->props.find(kWeaponAttributeValueBase));
  if (!kit) return std::nullopt;
  return id_names::lookup_id_name(id_names::kPaintKitNames, *kit);
}

std::optional<Variant> glove_attribute_value(const SecondPassParser& parser, uint32_t pawn, uint32_t definition_index) {
  // Must come before the subtraction, which would wrap for an index below 6, and it keeps slot
  // within the three cached values.
  if (definition_index < kGloveFirstAttribute || definition_index > kGloveFirstAttribute + 2) return std::nullopt;
  const size_t slot = definition_index - kGloveFirstAttribute;
  const EntityRecord* p = live_entity(parser.entity_table, pawn);
  if (p == nullptr) return std::nullopt;
  auto& cache = parser.item_caches.glove_attributes;
  if (auto it = cache.find(pawn); it != cache.end() && it->second.stamp == item_stamp(*p)) return it->second.values[slot];
  // All three values are collected whichever one was asked for, because the cached entry also
  // answers later calls for the other two.
  CachedGloveAttributes entry{item_stamp(*p), {}};
  for (uint32_t n = 0; n < kAttributeSlots; ++n) {
    const auto index = unsigned_integral(p->props.find(kPawnAttributeDefinitionBase + n));
    if (!index || *index < kGloveFirstAttribute || *index > kGloveFirstAttribute + 2) continue;
    auto& value = entry.values[*index - kGloveFirstAttribute];
    // The first element with a given definition index wins; a second 6 further on is ignored.
    if (value) continue;
    if (const Variant* raw = p->props.find(kPawnAttributeValueBase + n)) value = *raw;
  }
  // Values still missing are taken by position, element 0 for index 6, 1 for 7 and 2 for 8. This
  // runs after the full scan so that a match by definition index at any element comes first.
  for (uint32_t i = 0; i < 3; ++i) {
    if (entry.values[i]) continue;
    if (const Variant* raw = p->props.find(kPawnAttributeValueBase + i)) entry.values[i] = *raw;
  }
  // Copied out before the entry is moved into the cache.
  std::optional<Variant> answer = entry.values[slot];
  cache[pawn] = std::move(entry);
  return answer;
}

std::optional<std::string_view> agent_skin_name(const SecondPassParser& parser, const PlayerRecord& player) {
  auto& memory = parser.item_caches.agent_skins;
  const bool keyed = player.steamid && player.team;
  if (keyed) {
    // Checked before the controller is looked up, so a remembered agent is still reported when the
    // controller is gone or now holds another index.
    if (auto it = memory.find({*player.steamid, *player.team}); it != memory.end()) {
      if (auto name = id_names::lookup_id_name(id_names::kAgentNames, it->second)) return name;
    }
  }
  if (!player.controller) return std::nullopt;
  const EntityRecord* controller = live_entity(parser.entity_table, *player.controller);
  const Variant* index = controller ? special_on(parser, SpecialProp::kPawnCharacterDefIndex, *controller) : nullptr;
  if (index == nullptr || index->kind() != VariantKind::U32) return std::nullopt;
  const auto name = id_names::lookup_id_name(id_names::kAgentNames, index->get<VariantKind::U32>());
  if (!name) return std::nullopt;
  // A map-based default is returned but not stored; storing it would hide a real agent seen later.
  // A player lacking a steamid or a team neither reads nor writes the memory.
  if (keyed && *name != "customplayer_t_map_based" && *name != "customplayer_ct_map_based")
    memory[{*player.steamid, *player.team}] = index->get<VariantKind::U32>();
  return name;
}

// Keep this list in step with the switch in cosmetic_prop_value: an id listed only here would get
// no value there.
bool is_cosmetic_prop(uint32_t prop_id) {
  switch (prop_id) {
    case custom_prop::kWeaponSkinId:
    case custom_prop::kWeaponPaintSeed:
    case custom_prop::kWeaponFloat:
    case custom_prop::kWeaponSkin:
    case custom_prop::kWeaponStickers:
    case custom_prop::kGlovePaintId:
    case custom_prop::kGlovePaintSeed:
    case custom_prop::kGlovePaintFloat:
    case custom_prop::kGloveSkin:
    case custom_prop::kAgentSkin: return true;
    default: return false;
  }
}

// The weapon is reached by two routes. Skin id and skin name start from the pawn argument, while
// seed, float and stickers start from the player's own pawn field, so they can differ when that
// field is empty. The glove props use the pawn argument.
std::optional<Variant> cosmetic_prop_value(const SecondPassParser& parser, uint32_t prop_id, uint32_t pawn,
                                           const PlayerRecord& player) {
  const auto string_of = [](std::optional<std::string_view> text) -> std::optional<Variant> {
    if (!text) return std::nullopt;
    return Variant::string(std::string(*text));
  };
  const auto pawn_weapon = [&]() -> std::optional<uint32_t> {
    return player.pawn ? active_weapon_of(parser, *player.pawn) : std::nullopt;
  };
  // Any missing step, whether no weapon, no live entity or no such prop, gives null, so callers
  // need one check.
  const auto weapon_value = [&](std::optional<uint32_t> weapon, uint32_t id) -> const Variant* {
    const EntityRecord* w = weapon ? live_entity(parser.entity_table, *weapon) : nullptr;
    return w ? w->props.find(id) : nullptr;
  };
  switch (prop_id) {
    case custom_prop::kWeaponSkinId: {
      const auto kit = unsigned_integral_of_float(weapon_value(active_weapon_of(parser, pawn), kWeaponAttributeValueBase));
      if (!kit) return std::nullopt;
      return Variant::u32(*kit);
    }
    case custom_prop::kWeaponPaintSeed: {
      const Variant* seed = weapon_value(pawn_weapon(), kWeaponAttributeValueBase + 1);
      // This prop gives a U32 in every case: with no weapon, no value or a value that is not an
      // F32 the answer is 0. A seed of 12 held as a U32 is thus 0 here, though the cosmetic record
      // keeps it as 12.
      return Variant::u32(
          seed != nullptr && seed->kind() == VariantKind::F32 ? saturating_u32(seed->get<VariantKind::F32>()) : 0);
    }
    case custom_prop::kWeaponFloat: {
      const Variant* wear = weapon_value(pawn_weapon(), kWeaponAttributeValueBase + 2);
      if (wear == nullptr) return std::nullopt;
      // Passed on in whatever kind it has, so a U32 wear stays a U32.
      return *wear;
    }
    case custom_prop::kWeaponSkin: {
      const auto weapon = active_weapon_of(parser, pawn);
      if (!weapon) return std::nullopt;
      return string_of(weapon_paint_kit_name(parser, *weapon));
    }
    case custom_prop::kWeaponStickers: {
      const auto weapon = pawn_weapon();
      if (!weapon) return std::nullopt;
      // An active weapon without stickers gives an empty list, not an absent value.
      return Variant::of<VariantKind::Stickers>(weapon_stickers_for_row(parser, *weapon));
    }
    case custom_prop::kGlovePaintId:
    case custom_prop::kGloveSkin: {
      const auto raw = glove_attribute_value(parser, pawn, 6);
      // The pointer refers to the local copy, which has to outlive this call. Only a whole F32
      // yields a kit, so a U32 of 10088 gives nothing.
      const auto kit = unsigned_integral_of_float(raw ? &*raw : nullptr);
      if (!kit) return std::nullopt;
      if (prop_id == custom_prop::kGlovePaintId) return Variant::u32(*kit);
      return string_of(id_names::lookup_id_name(id_names::kPaintKitNames, *kit));
    }
    case custom_prop::kGlovePaintSeed: {
      const auto raw = glove_attribute_value(parser, pawn, 7);
      if (!raw) return std::nullopt;
      // Floats are handled apart because unsigned_integral refuses fractions, while a seed of 12.9
      // should give 12. Negative and non-finite seeds give no value here, where the weapon record
      // would report 0.
      if (raw->kind() == VariantKind::F32) {
        const float f = raw->get<VariantKind::F32>();
        if (!std::isfinite(f) || f < 0.0f) return std::nullopt;
        return Variant::u32(saturating_u32(f));
      }
      const auto seed = unsigned_integral(&*raw);
      if (!seed) return std::nullopt;
      return Variant::u32(*seed);
    }
    case custom_prop::kGlovePaintFloat: return glove_attribute_value(parser, pawn, 8);
    case custom_prop::kAgentSkin: return string_of(agent_skin_name(parser, player));
    default: return std::nullopt;
  }
}

}  // namespace kestrix::second_pass
