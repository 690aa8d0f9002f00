// Weapon finishes, stickers, gloves and agents: the cosmetic records and props built from the
// item attributes of weapons (props 11000000 + n definition index, 10000000 + n raw value)
// and pawns (21000000 + n, 20000000 + n, the gloves), a few item fields and the controller's
// agent index. Results are cached in the segment parser's ItemCaches while the entity's
// serial and item_version are unchanged. Nothing here fails: unusable values make a field
// absent or a prop give no value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "kestrix/parser/second_pass/entities/entities.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

struct SecondPassParser;

// The entity index held by the pawn's m_hActiveWeapon (a U32 handle), or nothing.
std::optional<uint32_t> active_weapon_of(const SecondPassParser& parser, uint32_t pawn);

// The cosmetic record of a weapon; null for an empty slot or a weapon without a usable item
// definition index.
std::shared_ptr<const InventoryWeaponCosmetic> weapon_cosmetic_for_row(const SecondPassParser& parser,
                                                                       uint32_t weapon);
// The weapon's stickers (its cosmetic's, or read from the attributes when it has none); the
// shared empty list when there are none.
SharedList<Sticker> weapon_stickers_for_row(const SecondPassParser& parser, uint32_t weapon);
// The finish name of attribute element 0 (a non-negative integral F32), or nothing.
std::optional<std::string_view> weapon_paint_kit_name(const SecondPassParser& parser, uint32_t weapon);
// The gloves' value for attribute definition index 6 (paint kit), 7 (seed) or 8 (wear).
std::optional<Variant> glove_attribute_value(const SecondPassParser& parser, uint32_t pawn, uint32_t definition_index);
// The player's agent model name. The first agent that is not a map-based default seen for a
// (steamid, team) stays that player's agent on that team for the rest of the segment.
std::optional<std::string_view> agent_skin_name(const SecondPassParser& parser, const PlayerRecord& player);

// Whether a custom prop id is one of the cosmetic props answered by cosmetic_prop_value.
bool is_cosmetic_prop(uint32_t prop_id);
// The value of a cosmetic prop for the player whose pawn is `pawn`.
std::optional<Variant> cosmetic_prop_value(const SecondPassParser& parser, uint32_t prop_id, uint32_t pawn,
                                           const PlayerRecord& player);

}  // namespace kestrix::second_pass
