// A player's inventory in four forms: weapon names ("inventory"), item definition indexes
// ("inventory_as_ids"), one bit per definition index ("inventory_as_bitmask") and the
// cosmetics of every weapon carried ("inventory_weapon_cosmetics"). The ids and cosmetics are
// served from an InventorySnapshot per pawn, rebuilt only when entity_state_version moved;
// the cosmetics are built on first demand and carried over to the next snapshot while the
// pawn, its player and its weapons are unchanged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

#include "kestrix/parser/second_pass/items/item_caches.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

struct SecondPassParser;

using InventorySnapshotCache = std::unordered_map<uint32_t, InventorySnapshot>;

// The snapshot of a pawn, current at the parser's entity_state_version, with its cosmetics
// when asked for; nothing when the pawn is alive and its weapon count is unreadable. The
// pointer is valid until the next use of the cache.
const InventorySnapshot* inventory_snapshot(const SecondPassParser& parser, uint32_t pawn, bool with_cosmetics);
// The cached snapshot of a pawn when it was built at `version`.
InventorySnapshot* find_inventory_snapshot(InventorySnapshotCache& cache, uint32_t pawn, uint64_t version);
// Stores a pawn's snapshot; returns the one it replaces.
std::optional<InventorySnapshot> store_inventory_snapshot(InventorySnapshotCache& cache, uint32_t pawn,
                                                          InventorySnapshot snapshot);
// The cosmetics of the weapons in list order (every weapon with a usable definition index,
// C4 and grenades included); the shared empty list when there are none.
SharedList<InventoryWeaponCosmetic> build_inventory_cosmetics(const SecondPassParser& parser,
                                                              std::span<const uint32_t> weapons);
// The process-wide empty cosmetics list.
const SharedList<InventoryWeaponCosmetic>& empty_cosmetics_list();

// Whether a custom prop id is one of the four inventory props.
bool is_inventory_prop(uint32_t prop_id);
// The value of an inventory prop for the pawn.
std::optional<Variant> inventory_prop_value(const SecondPassParser& parser, uint32_t prop_id, uint32_t pawn);

}  // namespace kestrix::second_pass
