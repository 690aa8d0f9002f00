// The entity and player tables of one second-pass segment: one EntityRecord per entity index
// (class, kind, decoded props), the players keyed by their pawn's entity index, and the
// bookkeeping that keeps the player table in step with the controllers' props.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/entities/prop_map.h"

namespace kestrix::second_pass {

struct SecondPassParser;

enum class EntityKind : uint8_t {
  PlayerController = 0,
  GameRulesProxy = 1,
  Projectile = 2,
  Inferno = 3,
  Team = 4,
  Other = 5,
  Bomb = 6,
  Empty = 255,
};

// The kind a created entity gets from its class name (case-sensitive).
EntityKind entity_kind_of_class(std::string_view class_name);

// A polymorphic pointer's chosen serializer, by the path components up to the pointer.
struct PointerChoice {
  std::array<uint16_t, 7> path{};
  uint32_t depth = 0;       // components 0..depth name the pointer
  uint32_t type_index = 0;  // 0: declared serializer, k: polymorphic type k - 1
};

struct EntityRecord {
  PropMap props;              // current values by derived prop id
  uint64_t item_version = 0;  // raised when an item-identity or item-attribute prop changes
  uint32_t class_id = 0;
  uint32_t entity_index = 0;
  uint32_t serial = 0;        // 17 bits, as read at creation
  EntityKind kind = EntityKind::Empty;
  std::vector<PointerChoice> pointer_choices;  // polymorphic pointers met so far

  bool empty() const { return kind == EntityKind::Empty; }
};

// Entity handles: the low 14 bits are the index; 0x3FFF names no entity.
inline constexpr uint32_t kEntityHandleMask = 0x3FFF;
inline constexpr uint32_t kNoEntity = 0x3FFF;
// A created entity may extend the table up to this index: every index a handle can name.
inline constexpr uint32_t kMaxCreatedEntityIndex = kEntityHandleMask;
inline constexpr size_t kInitialEntitySlots = 1024;

using EntityTable = std::vector<EntityRecord>;

// Appends n records: n - 1 copies of `templ`, then `templ` itself.
void extend_entity_table(EntityTable& table, size_t n, EntityRecord templ);
// The creation rule: an index at or beyond the end grows the table (EntityNotFound above
// kMaxCreatedEntityIndex or negative); the slot is replaced.
Status place_entity(EntityTable& table, int32_t index, EntityRecord record);
// Empties slot i when it holds an entity; does nothing otherwise.
void delete_entity(EntityTable& table, int32_t index);

struct PlayerRecord {
  std::optional<uint64_t> steamid;
  std::optional<std::string> name;
  std::optional<uint32_t> pawn;        // pawn entity index
  std::optional<uint32_t> controller;  // controller entity index
  std::optional<uint32_t> team;
  friend bool operator==(const PlayerRecord&, const PlayerRecord&) = default;
};

// Players by pawn entity index, ascending.
using PlayerTable = std::map<uint32_t, PlayerRecord>;

// The key of the first record (ascending key) whose steamid equals `steamid`; an absent
// steamid matches only an absent one.
std::optional<uint32_t> find_player_by_steamid(const PlayerTable& table, const std::optional<uint64_t>& steamid);

// Flags of the special prop ids (by prop id; 0 for ids that are none of them).
inline constexpr uint8_t kFlagItemIdentity = 1;        // an item's definition, ids, owner, name
inline constexpr uint8_t kFlagEntityState = 2;         // controller identity, life state, owner entity
inline constexpr uint8_t kFlagControllerIdentity = 4;  // controller team, name, steamid, pawn handle
inline constexpr uint8_t kFlagRoundEndCount = 8;
inline constexpr uint8_t kFlagWinReason = 16;
inline constexpr uint8_t kFlagRoundStart = 32;
inline constexpr uint8_t kFlagMatchEnd = 64;
std::vector<uint8_t> build_special_id_flags(const first_pass::SpecialPropIds& ids);
inline uint8_t special_id_flags(const std::vector<uint8_t>& flags, uint32_t id) {
  return id < flags.size() ? flags[id] : 0;
}

// After an update of entity i that decoded at least one field: records a team entity's slot
// (not while a class baseline is decoded) and keeps the player record of a controller in
// step. Errors: EntityNotFound (index out of range or empty slot), IncorrectMetaDataProp (a
// controller's team, name, steamid or pawn handle of another kind). Checks come first, so a
// failure changes nothing.
Status update_player_record(SecondPassParser& parser, int32_t entity_index, bool creating);
// Whether update_player_record has anything to do for an entity of this kind.
inline bool keeps_player_state(EntityKind kind) {
  return kind == EntityKind::PlayerController || kind == EntityKind::Team;
}

}  // namespace kestrix::second_pass
