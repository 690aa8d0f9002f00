/*
 * Turns the weapon handles of a pawn into the four inventory props. carried_weapons collects the
 * distinct weapon entities, reported_items narrows them to what names, ids and bits show, and
 * build_inventory_cosmetics works on the unfiltered list. Names and bitmask are computed afresh on
 * each request, while ids and cosmetics go through the snapshot cache in parser.item_caches. That
 * cache is written although the parser is passed as const, and it has no lock, so calls on one
 * parser must not overlap.
 */
#include "kestrix/parser/second_pass/items/inventory.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/id_names/id_name_tables.h"
#include "kestrix/parser/second_pass/items/weapon_cosmetics.h"
#include "kestrix/parser/second_pass/parser.h"

namespace kestrix::second_pass {
namespace {

namespace SpecialProp = first_pass::SpecialProp;
using first_pass::kMyWeaponsBase;

constexpr uint32_t kInventoryNames = first_pass::custom_prop::kInventory;
constexpr uint32_t kInventoryIds = first_pass::custom_prop::kInventoryAsIds;
constexpr uint32_t kInventoryBitmask = first_pass::custom_prop::kInventoryAsBitmask;
constexpr uint32_t kInventoryCosmetics = first_pass::custom_prop::kInventoryWeaponCosmetics;

// slot is a position in special_ids, not a prop id. Null covers three cases alike: the demo has no
// id for that prop, the entity is not live, or it holds no such value.
const Variant* special_on(const SecondPassParser& parser, size_t slot, uint32_t entity) {
  const auto id = parser.special_ids()[slot];
  const EntityRecord* record = live_entity(parser.entity_table, entity);
  return id && record ? record->props.find(*id) : nullptr;
}

bool is_u32(const Variant* v, uint32_t value) {
  return v != nullptr && v->kind() == VariantKind::U32 && v->get<VariantKind::U32>() == value;
}

// The distinct weapon entities of the pawn's m_hMyWeapons in handle order; empty for a dead
// player (or one whose life state is unreadable), nothing when the handle count is unreadable.
std::optional<std::vector<uint32_t>> carried_weapons(const SecondPassParser& parser, uint32_t pawn) {
  std::vector<uint32_t> weapons;
  if (!is_u32(special_on(parser, SpecialProp::kPawnLifeState, pawn), 0)) return weapons;
  const EntityRecord* p = live_entity(parser.entity_table, pawn);
  const Variant* count = p ? p->props.find(kMyWeaponsBase) : nullptr;
  if (count == nullptr || count->kind() != VariantKind::U32) return std::nullopt;
  const auto add = [&](const Variant* handle) {
    if (handle == nullptr || handle->kind() != VariantKind::U32) return;
    // The mask keeps the entity number and drops the rest of the handle, so handles that differ
    // only in the dropped bits count as one weapon. The first occurrence fixes its place in the
    // list.
    const uint32_t weapon = handle->get<VariantKind::U32>() & kEntityHandleMask;
    if (std::find(weapons.begin(), weapons.end(), weapon) == weapons.end()) weapons.push_back(weapon);
  };
  const uint32_t n = count->get<VariantKind::U32>();
  // The element count sits at kMyWeaponsBase and element k at kMyWeaponsBase + k, so a count of 3
  // probes base + 1 to base + 3, and add() passes over absent ones. Limiting n to the number of
  // props the pawn holds keeps the work in proportion to real data.
  if (n <= p->props.size()) {
    for (uint32_t k = 1; k <= n; ++k) add(p->props.find(kMyWeaponsBase + k));
    return weapons;
  }
  // The count comes from the demo and may be far above the handles it holds: take the
  // handles the pawn has, in element order, instead of probing every element.
  std::vector<std::pair<uint32_t, const Variant*>> present;
  p->props.for_each([&](uint32_t id, const Variant& value) {
    // The first test excludes the count itself and also guards the unsigned subtraction, which
    // would wrap for ids below the base.
    if (id > kMyWeaponsBase && id - kMyWeaponsBase <= n) present.emplace_back(id - kMyWeaponsBase, &value);
  });
  // Sorting by element number gives the same order as the direct probing above, whatever order
  // for_each visits the props in.
  std::sort(present.begin(), present.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [k, handle] : present) add(handle);
  return weapons;
}

// name is a view into the static weapon table, so an item stays valid after the entities change.
struct ReportedItem {
  uint32_t definition_index;
  std::string_view name;
  bool twice;  // a second flashbang: named and listed twice, one bit
};

// The weapons that the names, ids and bits report, in list order.
std::vector<ReportedItem> reported_items(const SecondPassParser& parser, uint32_t pawn,
                                         std::span<const uint32_t> weapons) {
  std::vector<ReportedItem> items;
  for (const uint32_t weapon : weapons) {
    const Variant* definition = special_on(parser, SpecialProp::kItemDefinitionIndex, weapon);
    // A weapon without a readable definition index, or below without a name in the table, is left
    // out of names, ids and bits together, which keeps the three forms consistent.
    if (definition == nullptr || definition->kind() != VariantKind::U32) continue;
    const auto name = id_names::lookup_id_name(id_names::kWeaponNames, definition->get<VariantKind::U32>());
    if (!name) continue;
    bool twice = false;
    if (*name == "C4 Explosive") {
      // Only the pawn that owns the bomb reports it.
      const Variant* owner = parser.bomb_entity ? special_on(parser, SpecialProp::kOwnerEntity, *parser.bomb_entity) : nullptr;
      if (owner == nullptr || owner->kind() != VariantKind::U32 ||
          (owner->get<VariantKind::U32>() & kEntityHandleMask) != pawn)
        continue;
    } else if (*name == "Flashbang") {
      // Two flashbangs share one weapon entity, so the second shows only in the pawn's ammo prop;
      // a value other than 2 lists the flashbang once.
      const EntityRecord* p = live_entity(parser.entity_table, pawn);
      twice = p != nullptr && is_u32(p->props.find(first_pass::kFlashbangAmmoPropId), 2);
    }
    items.push_back({definition->get<VariantKind::U32>(), *name, twice});
  }
  return items;
}

// The states keep handle order, so a reordered inventory compares as changed. A weapon that is not
// live is marked with -1 for both serial and version.
std::vector<WeaponState> weapon_states(const SecondPassParser& parser, std::span<const uint32_t> weapons) {
  std::vector<WeaponState> states;
  states.reserve(weapons.size());
  for (const uint32_t weapon : weapons) {
    const EntityRecord* w = live_entity(parser.entity_table, weapon);
    if (w == nullptr) {
      states.push_back({weapon, -1, -1});
    } else {
      states.push_back({weapon, w->serial, static_cast<int64_t>(w->item_version)});
    }
  }
  return states;
}

// version is left out on purpose: this runs only once it has moved, so including it would prevent
// any reuse.
bool same_owner_and_weapons(const InventorySnapshot& a, const InventorySnapshot& b) {
  return a.pawn_serial == b.pawn_serial && a.steamid == b.steamid && a.team_num == b.team_num &&
         a.weapon_states == b.weapon_states;
}

}  // namespace

const SharedList<InventoryWeaponCosmetic>& empty_cosmetics_list() {
  static const SharedList<InventoryWeaponCosmetic> empty = std::make_shared<const std::vector<InventoryWeaponCosmetic>>();
  return empty;
}

// An entry of another version is not returned but stays in the map, since inventory_snapshot still
// wants its cosmetics. The result is mutable so that cosmetics can be added to it later.
InventorySnapshot* find_inventory_snapshot(InventorySnapshotCache& cache, uint32_t pawn, uint64_t version) {
  auto it = cache.find(pawn);
  return it != cache.end() && it->second.version == version ? &it->second : nullptr;
}

std::optional<InventorySnapshot> store_inventory_snapshot(InventorySnapshotCache& cache, uint32_t pawn,
                                                          InventorySnapshot snapshot) {
  auto [it, inserted] = cache.try_emplace(pawn);
  std::optional<InventorySnapshot> replaced;
  if (!inserted) replaced = std::move(it->second);
  it->second = std::move(snapshot);
  return replaced;
}

SharedList<InventoryWeaponCosmetic> build_inventory_cosmetics(const SecondPassParser& parser,
                                                              std::span<const uint32_t> weapons) {
  std::vector<InventoryWeaponCosmetic> list;
  for (const uint32_t weapon : weapons)
    if (const auto cosmetic = weapon_cosmetic_for_row(parser, weapon)) list.push_back(*cosmetic);
  if (list.empty()) return empty_cosmetics_list();
  return std::make_shared<const std::vector<InventoryWeaponCosmetic>>(std::move(list));
}

const InventorySnapshot* inventory_snapshot(const SecondPassParser& parser, uint32_t pawn, bool with_cosmetics) {
  InventorySnapshotCache& cache = parser.item_caches.inventory_snapshots;
  if (InventorySnapshot* current = find_inventory_snapshot(cache, pawn, parser.entity_state_version)) {
    if (with_cosmetics && !current->cosmetics) current->cosmetics = build_inventory_cosmetics(parser, current->weapon_entities);
    return current;
  }
  // Read before the old entry is touched: if the count is unreadable, the entry survives with its
  // outdated version. Cosmetics built at version 10 can so outlast a failure at 11 and be reused
  // at 12.
  auto weapons = carried_weapons(parser, pawn);
  if (!weapons) return nullptr;
  std::optional<InventorySnapshot> old;
  if (auto it = cache.find(pawn); it != cache.end()) {
    // Moving empties the entry's lists but leaves its version number, so it is erased at once and
    // no hollow snapshot stays in the cache.
    old = std::move(it->second);
    cache.erase(it);
  }
  InventorySnapshot snapshot;
  const EntityRecord* p = live_entity(parser.entity_table, pawn);
  snapshot.pawn_serial = p ? static_cast<int64_t>(p->serial) : -1;
  if (auto player = parser.player_table.find(pawn); player != parser.player_table.end()) {
    snapshot.steamid = player->second.steamid;
    snapshot.team_num = player->second.team;
  }
  // Must come before the next line, which moves the weapon list away.
  snapshot.weapon_states = weapon_states(parser, *weapons);
  snapshot.weapon_entities = std::move(*weapons);
  // Needs serial, player and weapon states filled in first. The old cosmetics may be null if
  // nobody asked for them; they are then built below on demand.
  if (old && same_owner_and_weapons(*old, snapshot)) snapshot.cosmetics = std::move(old->cosmetics);
  // The ids are rebuilt even when the cosmetics are reused, because they also depend on the bomb's
  // owner and the flashbang ammo, which the comparison does not cover.
  for (const ReportedItem& item : reported_items(parser, pawn, snapshot.weapon_entities)) {
    snapshot.item_def_indexes.push_back(item.definition_index);
    if (item.twice) snapshot.item_def_indexes.push_back(item.definition_index);
  }
  if (with_cosmetics && !snapshot.cosmetics) snapshot.cosmetics = build_inventory_cosmetics(parser, snapshot.weapon_entities);
  snapshot.version = parser.entity_state_version;
  store_inventory_snapshot(cache, pawn, std::move(snapshot));
  return &cache.at(pawn);
}

bool is_inventory_prop(uint32_t prop_id) {
  return prop_id == kInventoryNames || prop_id == kInventoryIds || prop_id == kInventoryBitmask ||
         prop_id == kInventoryCosmetics;
}

std::optional<Variant> inventory_prop_value(const SecondPassParser& parser, uint32_t prop_id, uint32_t pawn) {
  switch (prop_id) {
    case kInventoryNames:
    case kInventoryBitmask: {
      const auto weapons = carried_weapons(parser, pawn);
      if (!weapons) return std::nullopt;
      const auto items = reported_items(parser, pawn, *weapons);
      if (prop_id == kInventoryBitmask) {
        uint64_t bits = 0;
        // The remainder keeps the shift within 64 bits, so definitions 64 apart, such as 7 and 71,
        // share a bit. The 64-bit one is needed because shifting a plain int that far is
        // undefined.
        for (const ReportedItem& item : items) bits |= uint64_t{1} << (item.definition_index % 64);
        return Variant::u64(bits);
      }
      std::vector<std::string> names;
      for (const ReportedItem& item : items) {
        names.emplace_back(item.name);
        if (item.twice) names.emplace_back(item.name);
      }
      return Variant::of<VariantKind::StringVec>(std::move(names));
    }
    case kInventoryIds:
    case kInventoryCosmetics: {
      // Asking for ids alone passes false and builds no cosmetics. The cosmetics request passes
      // true, so a snapshot that comes back has a non-null list, if only the shared empty one.
      const InventorySnapshot* snapshot = inventory_snapshot(parser, pawn, prop_id == kInventoryCosmetics);
      if (snapshot == nullptr) return std::nullopt;
      if (prop_id == kInventoryIds) return Variant::of<VariantKind::U32Vec>(snapshot->item_def_indexes);
      return Variant::of<VariantKind::InventoryWeaponCosmetics>(snapshot->cosmetics);
    }
    default: return std::nullopt;
  }
}

}  // namespace kestrix::second_pass
