// The per-segment caches of the inventory and cosmetic props. Tick rows ask for every player
// on every sampled tick, while a weapon's cosmetics read over a hundred props: entries are
// kept per entity and stamped with what they were built from, so an unchanged entity is
// answered with one lookup. Used by the segment's own thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kestrix/parser/second_pass/entities/entities.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

// An entity's serial and item_version: a cached item value is valid while both are unchanged.
struct ItemStamp {
  uint32_t serial = 0;
  uint64_t item_version = 0;
  friend bool operator==(const ItemStamp&, const ItemStamp&) = default;
};

// The record at an index when the slot exists and holds an entity.
inline const EntityRecord* live_entity(const EntityTable& table, uint32_t index) {
  return index < table.size() && !table[index].empty() ? &table[index] : nullptr;
}
inline ItemStamp item_stamp(const EntityRecord& record) { return {record.serial, record.item_version}; }

struct CachedWeaponCosmetic {
  ItemStamp stamp;
  std::shared_ptr<const InventoryWeaponCosmetic> cosmetic;  // null: the weapon has none
};

struct CachedStickers {
  ItemStamp stamp;
  SharedList<Sticker> stickers;
};

// The gloves' paint kit, seed and wear (attribute definition indexes 6, 7, 8).
struct CachedGloveAttributes {
  ItemStamp stamp;
  std::array<std::optional<Variant>, 3> values;
};

// A weapon's state when an inventory snapshot was built; -1 for an empty slot.
struct WeaponState {
  uint32_t entity = 0;
  int64_t serial = -1;
  int64_t item_version = -1;
  friend bool operator==(const WeaponState&, const WeaponState&) = default;
};

// What a pawn carried at one entity_state_version.
struct InventorySnapshot {
  uint64_t version = 0;
  int64_t pawn_serial = -1;
  std::optional<uint64_t> steamid;
  std::optional<uint32_t> team_num;
  std::vector<uint32_t> weapon_entities;  // distinct, in handle order
  std::vector<WeaponState> weapon_states;
  std::vector<uint32_t> item_def_indexes;  // as "inventory_as_ids" reports them
  SharedList<InventoryWeaponCosmetic> cosmetics;  // null until first asked for
};

struct ItemCaches {
  std::unordered_map<uint32_t, CachedWeaponCosmetic> weapon_cosmetics;  // by weapon entity
  std::unordered_map<uint32_t, CachedStickers> weapon_stickers;         // by weapon entity
  std::unordered_map<uint32_t, CachedGloveAttributes> glove_attributes;  // by pawn entity
  std::map<std::pair<uint64_t, uint32_t>, uint32_t> agent_skins;        // (steamid, team) -> agent index
  std::unordered_map<uint32_t, InventorySnapshot> inventory_snapshots;   // by pawn entity

  // Drops what was cached for the entity at this index: a new entity takes the slot, and it
  // may come with the old one's serial while its item_version starts again at 0.
  void forget_entity(uint32_t entity) {
    weapon_cosmetics.erase(entity);
    weapon_stickers.erase(entity);
    glove_attributes.erase(entity);
  }
};

}  // namespace kestrix::second_pass
