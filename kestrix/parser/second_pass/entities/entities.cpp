/*
 * Keeps a segment's entity slots and derives the player table from them. A class name gives an
 * entity its kind, place_entity and delete_entity fill and empty slots, and update_player_record
 * reads a slot's decoded props to refresh team slots or the player keyed by the pawn. The special
 * prop ids drive both that refresh and the flag table made by build_special_id_flags. A change to
 * the player table also raises the parser's entity_state_version.
 */
#include "kestrix/parser/second_pass/entities/entities.h"

#include "kestrix/parser/second_pass/entities/team_numbers.h"
#include "kestrix/parser/second_pass/events/event_fields.h"
#include "kestrix/parser/second_pass/parser.h"

namespace kestrix::second_pass {
namespace {

bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

}  // namespace

// Exact names are tried before the substring rule. A name with both "Grenade" and "Player" in it
// is Other, not Projectile. Empty is never returned, so a record given its kind here does not look
// like a free slot.
EntityKind entity_kind_of_class(std::string_view name) {
  if (name == "CC4") return EntityKind::Bomb;
  if (name == "CCSGameRulesProxy") return EntityKind::GameRulesProxy;
  if (name == "CCSPlayerController") return EntityKind::PlayerController;
  if (name == "CCSTeam") return EntityKind::Team;
  if (name == "CInferno") return EntityKind::Inferno;
  if ((has(name, "Projectile") || has(name, "Grenade") || has(name, "Flash")) && !has(name, "Player"))
    return EntityKind::Projectile;
  return EntityKind::Other;
}

void extend_entity_table(EntityTable& table, size_t n, EntityRecord templ) {
  // Without this return, the final push_back would append one record even for n = 0.
  if (n == 0) return;
  table.reserve(table.size() + n);
  for (size_t i = 1; i < n; ++i) table.push_back(templ);
  table.push_back(std::move(templ));
}

// The sign is tested before the cast, which would turn -1 into a huge index. Growth may move the
// table's storage, so references to its records must not be kept across this call.
Status place_entity(EntityTable& table, int32_t index, EntityRecord record) {
  if (index < 0) return DemoParserError(ErrorKind::EntityNotFound);
  const auto i = static_cast<uint32_t>(index);
  if (i >= table.size()) {
    if (i > kMaxCreatedEntityIndex) return DemoParserError(ErrorKind::EntityNotFound);
    // The added records are default ones, thus Empty, and gaps read as free slots. With 3 slots
    // and index 5, 6 - 3 = 3 records are appended and index 5 is the last.
    extend_entity_table(table, i + 1 - table.size(), EntityRecord{});
  }
  table[i] = std::move(record);
  return ok();
}

// The slot itself stays, because a record's position is its entity index. Only the props, pointer
// choices and kind are reset; the other fields keep old values until place_entity replaces the
// record. The player table is not touched.
void delete_entity(EntityTable& table, int32_t index) {
  if (index < 0 || static_cast<uint32_t>(index) >= table.size()) return;
  EntityRecord& slot = table[static_cast<uint32_t>(index)];
  if (slot.empty()) return;
  slot.props.clear();
  slot.pointer_choices.clear();
  slot.kind = EntityKind::Empty;
}

std::vector<uint8_t> build_special_id_flags(const first_pass::SpecialPropIds& ids) {
  namespace SpecialProp = first_pass::SpecialProp;
  std::vector<uint8_t> flags;
  // An id that was not found is skipped. The vector grows to the largest id marked, so id 10 on an
  // empty one gives 11 entries. Flags are or-ed in because one id can carry several.
  auto mark = [&](size_t slot, uint8_t flag) {
    const auto id = ids[slot];
    if (!id) return;
    if (flags.size() <= *id) flags.resize(*id + 1, 0);
    flags[*id] |= flag;
  };
  for (size_t slot : {SpecialProp::kItemDefinitionIndex, SpecialProp::kItemIdHigh, SpecialProp::kItemIdLow,
                      SpecialProp::kAccountId, SpecialProp::kEntityQuality, SpecialProp::kFallbackStatTrak,
                      SpecialProp::kOriginalOwnerXuidLow, SpecialProp::kOriginalOwnerXuidHigh, SpecialProp::kCustomName})
    mark(slot, kFlagItemIdentity);
  // These ids get both flags, 2 | 4 = 6, so a test for either one finds them.
  for (size_t slot : {SpecialProp::kControllerTeamNum, SpecialProp::kControllerPlayerName,
                      SpecialProp::kControllerSteamId, SpecialProp::kControllerPlayerPawn}) {
    mark(slot, kFlagEntityState);
    mark(slot, kFlagControllerIdentity);
  }
  mark(SpecialProp::kPawnLifeState, kFlagEntityState);
  mark(SpecialProp::kOwnerEntity, kFlagEntityState);
  mark(SpecialProp::kRoundEndCount, kFlagRoundEndCount);
  mark(SpecialProp::kRoundWinReason, kFlagWinReason);
  mark(SpecialProp::kRoundStartCount, kFlagRoundStart);
  mark(SpecialProp::kMatchEndCount, kFlagMatchEnd);
  return flags;
}

// The table is ordered by pawn, not by steamid, so this is a linear walk.
std::optional<uint32_t> find_player_by_steamid(const PlayerTable& table, const std::optional<uint64_t>& steamid) {
  for (const auto& [key, record] : table)
    if (record.steamid == steamid) return key;
  return std::nullopt;
}

Status update_player_record(SecondPassParser& parser, int32_t entity_index, bool creating) {
  if (entity_index < 0 || static_cast<size_t>(entity_index) >= parser.entity_table.size())
    return DemoParserError(ErrorKind::EntityNotFound);
  const EntityRecord& entity = parser.entity_table[static_cast<size_t>(entity_index)];
  if (entity.empty()) return DemoParserError(ErrorKind::EntityNotFound);
  const first_pass::SpecialPropIds& ids = parser.special_ids();
  namespace SpecialProp = first_pass::SpecialProp;

  if (entity.kind == EntityKind::Team) {
    // While creating, the entity's index must not be recorded as the team's entity.
    if (creating) return ok();
    if (const auto team_id = ids[SpecialProp::kTeamTeamNum]) {
      const Variant* v = entity.props.find(*team_id);
      // For a team, a prop that is absent or of another kind is passed over without an error,
      // unlike a controller's. has_team_slot must hold before team_slot is used as an index.
      if (v != nullptr && v->kind() == VariantKind::U32) {
        const uint32_t t = v->get<VariantKind::U32>();
        if (has_team_slot(t)) parser.team_entities[team_slot(t)] = static_cast<uint32_t>(entity_index);
      }
    }
    return ok();
  }
  if (entity.kind != EntityKind::PlayerController) return ok();

  // Read in place: most controller updates leave the record as it is, and then nothing is
  // copied (the name in particular).
  std::optional<uint32_t> team;
  // Points into the entity's own props, so it stays valid only while these are unchanged; the copy
  // is made when `fresh` is built.
  const std::string* name = nullptr;
  std::optional<uint64_t> steamid;
  if (const auto id = ids[SpecialProp::kControllerTeamNum]) {
    if (const Variant* v = entity.props.find(*id)) {
      if (v->kind() != VariantKind::U32) return DemoParserError(ErrorKind::IncorrectMetaDataProp);
      team = v->get<VariantKind::U32>();
    }
  }
  if (const auto id = ids[SpecialProp::kControllerPlayerName]) {
    if (const Variant* v = entity.props.find(*id)) {
      if (v->kind() != VariantKind::String) return DemoParserError(ErrorKind::IncorrectMetaDataProp);
      name = &v->get<VariantKind::String>();
    }
  }
  if (const auto id = ids[SpecialProp::kControllerSteamId]) {
    if (const Variant* v = entity.props.find(*id)) {
      if (v->kind() != VariantKind::U64) return DemoParserError(ErrorKind::IncorrectMetaDataProp);
      steamid = v->get<VariantKind::U64>();
    }
  }
  const auto pawn_id = ids[SpecialProp::kControllerPlayerPawn];
  if (!pawn_id) return ok();
  const Variant* handle = entity.props.find(*pawn_id);
  if (handle == nullptr) return ok();
  if (handle->kind() != VariantKind::U32) return DemoParserError(ErrorKind::IncorrectMetaDataProp);
  // The bits above the index are dropped: handle 0x8005 & 0x3FFF gives entity 5.
  const uint32_t pawn = handle->get<VariantKind::U32>() & kEntityHandleMask;

  // No pawn, a steamid of 0 or a spectator yields no new record. A record already in the table is
  // left as it is.
  if (pawn == kNoEntity || (steamid && *steamid == 0) || (team && *team == kTeamSpectator)) return ok();

  const auto controller = static_cast<uint32_t>(entity_index);
  // Compares field by field with what would be stored, without building a record. A null `name`
  // equals only an absent one.
  const auto equals_fresh = [&](const PlayerRecord& r) {
    return r.steamid == steamid && (name == nullptr ? !r.name.has_value() : r.name == *name) && r.pawn == pawn &&
           r.controller == controller && r.team == team;
  };
  // Two lookups, as the player may be stored under another pawn and this pawn may hold another
  // player's record.
  const std::optional<uint32_t> found = find_player_by_steamid(parser.player_table, steamid);
  const auto existing = parser.player_table.find(pawn);
  const bool same_key = !found || *found == pawn;
  const bool existing_equal = existing != parser.player_table.end() && equals_fresh(existing->second);
  // Nothing would change, so the version stays put and no string is copied.
  if (found && *found == pawn && existing_equal) return ok();
  if (!(same_key && existing_equal)) parser.entity_state_version += 1;
  PlayerRecord fresh{steamid, name == nullptr ? std::nullopt : std::optional<std::string>(*name), pawn, controller,
                     team};
  // A player stored under pawn 5 who now has pawn 9 loses entry 5 and gains entry 9, so the old
  // key does not linger. insert_or_assign also replaces a different player's record already held
  // under the new pawn.
  if (found) parser.player_table.erase(*found);
  parser.player_table.insert_or_assign(pawn, std::move(fresh));
  return ok();
}

}  // namespace kestrix::second_pass
