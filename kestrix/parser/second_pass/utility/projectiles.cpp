/*
 * Turns live grenades and fires into table rows, one column per prop id. A row is pushed in three
 * steps: type and thrower, then tick, entity and position, then the other wanted props. A value
 * that cannot be read is pushed as an absent cell, since a skipped push would shift that column
 * against the others. For the same reason an entity is rejected before its first cell is pushed,
 * never halfway.
 */
#include "kestrix/parser/second_pass/utility/projectiles.h"

#include <string_view>

#include "kestrix/parser/second_pass/events/event_fields.h"
#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/second_pass/utility/smoke_fire_arrays.h"

namespace kestrix::second_pass {
namespace {

namespace SpecialProp = first_pass::SpecialProp;
using first_pass::PropInfo;

// The masked owner handle is the key into player_table. The result is null when the owner is
// missing, is not a U32 or matches no player.
const PlayerRecord* thrower(const SecondPassParser& parser, int64_t entity) {
  const Variant* owner = find_special_prop(parser, SpecialProp::kOwnerId, entity);
  if (owner == nullptr || owner->kind() != VariantKind::U32) return nullptr;
  const auto found = parser.player_table.find(owner->get<VariantKind::U32>() & kEntityHandleMask);
  return found == parser.player_table.end() ? nullptr : &found->second;
}

// Null for an index outside the table, an empty record or a class id the server classes do not
// have; the projectile collector then skips the entity.
const std::string* class_name_of(const SecondPassParser& parser, int32_t entity) {
  if (entity < 0 || static_cast<size_t>(entity) >= parser.entity_table.size()) return nullptr;
  const EntityRecord& record = parser.entity_table[static_cast<size_t>(entity)];
  if (record.empty() || record.class_id >= parser.server_classes->size()) return nullptr;
  return &(*parser.server_classes)[record.class_id].name;
}

bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

std::optional<Variant> f32_cell(std::optional<float> v) {
  if (!v) return std::nullopt;
  return Variant::f32(*v);
}

// The five cells after "grenade_type", "steamid" and "name": tick, entity, x, y, z.
void push_position_cells(SecondPassParser& parser, int32_t entity, bool positioned) {
  push_row_cell(parser, first_pass::kTickPropId, Variant::i32(parser.frame_tick));
  push_row_cell(parser, kGrenadeEntityPropId, Variant::i32(entity));
  // Without a position the three cells are still pushed, only absent, which keeps x, y and z as
  // long as the other columns.
  for (uint32_t axis = 0; axis < 3; ++axis) {
    push_row_cell(parser, kGrenadeXPropId + axis,
                  positioned ? f32_cell(entity_coordinate(parser, axis, entity)) : std::nullopt);
  }
}

// Every wanted prop that is not a fixed cell, read on the entity.
void push_wanted_cells(SecondPassParser& parser, int32_t entity, bool voxel_array) {
  // props is null for an entity that is gone; each wanted prop then gets its absent cell.
  const PropMap* props = entity_props(parser, entity);
  for (const PropInfo& prop : parser.prop_controller->prop_infos()) {
    // The fixed cells have been pushed already; a second push would give their columns two cells
    // for one row.
    if (is_fixed_row_prop(prop.prop_id)) continue;
    std::optional<Variant> value;
    // Array props are spread over many ids, so they need their reader; a lookup by prop_id would
    // find only the base.
    if (const ArrayPropReader reader = array_prop_reader(prop, voxel_array)) {
      value = reader(props);
    } else if (const Variant* v = props == nullptr ? nullptr : props->find(prop.prop_id)) {
      value = v->clone();
    }
    push_row_cell(parser, prop.prop_id, std::move(value));
  }
}

}  // namespace

bool is_fixed_row_prop(uint32_t prop_id) {
  switch (prop_id) {
    case kGrenadeEntityPropId:
    case first_pass::kTickPropId:
    case first_pass::kSteamidPropId:
    case first_pass::kNamePropId:
    case kGrenadeTypePropId:
    case kGrenadeXPropId:
    case kGrenadeXPropId + 1:
    case kGrenadeXPropId + 2: return true;
    default: return false;
  }
}

std::vector<int32_t> sorted_entity_ids(const std::set<int32_t>& ids) { return {ids.begin(), ids.end()}; }

// Cell and offset ids both advance with the axis, so each set of three must be consecutive. Cell
// 33 with offset 100.5 gives 33 x 512 - 16384 + 100.5 = 612.5.
std::optional<float> entity_coordinate(const SecondPassParser& parser, uint32_t axis, int64_t entity) {
  return cell_coordinate(parser, SpecialProp::kGrenadeCellX + axis, SpecialProp::kGrenadeVecX + axis, entity);
}

// A known thrower without a steamid gives 0, which still makes a row; only an unknown thrower
// gives nothing.
std::optional<uint64_t> thrower_steamid(const SecondPassParser& parser, int64_t entity) {
  const PlayerRecord* player = thrower(parser, entity);
  if (player == nullptr) return std::nullopt;
  return player->steamid.value_or(0);
}

std::optional<std::string> thrower_name(const SecondPassParser& parser, int64_t entity) {
  const PlayerRecord* player = thrower(parser, entity);
  if (player == nullptr) return std::nullopt;
  return player->name;
}

void push_row_cell(SecondPassParser& parser, uint32_t prop_id, std::optional<Variant>&& value) {
  parser.prop_columns[prop_id].push_value(std::move(value));
}

void collect_projectile_rows(SecondPassParser& parser) {
  for (const int32_t e : sorted_entity_ids(parser.projectile_entities)) {
    const std::string* class_name = class_name_of(parser, e);
    if (class_name == nullptr) continue;
    // Wanting smoke voxels lets every class through, not just the projectiles.
    if (!has(*class_name, "Projectile") && !parser.smoke_voxels_wanted) continue;
    // Both thrower lookups come before the first push, so an entity dropped here leaves no partial
    // row.
    const auto steamid = thrower_steamid(parser, e);
    if (!steamid) continue;
    auto name = thrower_name(parser, e);
    if (!name) continue;
    push_row_cell(parser, kGrenadeTypePropId, Variant::string(*class_name));
    push_row_cell(parser, first_pass::kSteamidPropId, Variant::u64(*steamid));
    push_row_cell(parser, first_pass::kNamePropId, Variant::string(std::move(*name)));
    // A class let in without "Project" in its name gets absent coordinates.
    push_position_cells(parser, e, has(*class_name, "Project"));
    push_wanted_cells(parser, e, true);
  }
}

// A fire needs no thrower, so each listed entity gives a row, with absent steamid and name cells
// to keep those columns in step.
void collect_inferno_rows(SecondPassParser& parser) {
  for (const int32_t e : sorted_entity_ids(parser.inferno_entities)) {
    push_row_cell(parser, kGrenadeTypePropId, Variant::string("CInferno"));
    push_row_cell(parser, first_pass::kSteamidPropId, std::nullopt);
    push_row_cell(parser, first_pass::kNamePropId, std::nullopt);
    push_position_cells(parser, e, true);
    // With false, m_VoxelFrameData is read as an ordinary prop instead of being assembled.
    push_wanted_cells(parser, e, false);
  }
}

}  // namespace kestrix::second_pass
