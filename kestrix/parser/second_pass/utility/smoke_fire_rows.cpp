/*
 * Compares the present state of each smoke and fire with the signature kept from its last row and
 * writes a row where the two differ. One call first drops the signatures of entities that have
 * left the live sets, then handles the smokes and after them the fires. A changed entity has its
 * new signature stored and its cells pushed, the fixed columns before the wanted props. The
 * signatures stay in the parser between calls, so the rows depend on the ticks being collected in
 * order.
 */
#include "kestrix/parser/second_pass/utility/smoke_fire_rows.h"

#include <string>
#include <utility>

#include "kestrix/parser/second_pass/parser.h"
#include "kestrix/parser/second_pass/utility/projectiles.h"
#include "kestrix/parser/second_pass/utility/smoke_fire_arrays.h"
#include "kestrix/parser/second_pass/values/value_equality.h"

namespace kestrix::second_pass {
namespace {

using first_pass::PropInfo;

// A missing value is still a cell, so each utility row pushes to the same columns whatever the
// entity holds.
struct ExtraCell {
  uint32_t prop_id;
  std::optional<Variant> value;
};

// The first wanted prop of that name.
const PropInfo* wanted_prop(const SecondPassParser& parser, std::string_view name) {
  for (const PropInfo& prop : parser.prop_controller->prop_infos())
    if (prop_named(prop, name)) return &prop;
  return nullptr;
}

// Gives a clone, so the signature keeps the old value when the entity's props are updated later.
std::optional<Variant> stored_value(const PropMap* props, const PropInfo* prop) {
  if (props == nullptr || prop == nullptr) return std::nullopt;
  const Variant* v = props->find(prop->prop_id);
  if (v == nullptr) return std::nullopt;
  return v->clone();
}

bool smoke_active(const PropMap* props, const PropInfo& did_smoke) {
  const Variant* v = props == nullptr ? nullptr : props->find(did_smoke.prop_id);
  if (v == nullptr) return false;
  switch (v->kind()) {
    case VariantKind::Bool: return v->get<VariantKind::Bool>();
    case VariantKind::U32: return v->get<VariantKind::U32>() == 1;
    case VariantKind::I32: return v->get<VariantKind::I32>() == 1;
    default: return false;
  }
}

std::vector<ExtraCell> extra_cells(const SecondPassParser& parser, const PropMap* props, UtilityMode mode) {
  std::vector<ExtraCell> cells;
  for (const PropInfo& prop : parser.prop_controller->prop_infos()) {
    // append_utility_row fills the fixed columns itself; a second cell here would put that column
    // one row ahead of the others.
    if (is_fixed_row_prop(prop.prop_id)) continue;
    cells.push_back({prop.prop_id, utility_effect_prop(props, prop, mode)});
  }
  return cells;
}

void append_utility_row(SecondPassParser& parser, int32_t entity, const char* kind_name,
                        std::optional<Variant>&& steamid, std::optional<Variant>&& name,
                        std::vector<ExtraCell>&& extras) {
  push_row_cell(parser, kGrenadeTypePropId, Variant::string(kind_name));
  push_row_cell(parser, first_pass::kSteamidPropId, std::move(steamid));
  push_row_cell(parser, first_pass::kNamePropId, std::move(name));
  push_row_cell(parser, first_pass::kTickPropId, Variant::i32(parser.frame_tick));
  push_row_cell(parser, kGrenadeEntityPropId, Variant::i32(entity));
  for (uint32_t axis = 0; axis < 3; ++axis) {
    // An entity without a position still pushes three missing cells, which keeps the columns the
    // same length.
    const auto v = entity_coordinate(parser, axis, entity);
    push_row_cell(parser, kGrenadeXPropId + axis, v ? std::optional(Variant::f32(*v)) : std::nullopt);
  }
  for (ExtraCell& cell : extras) push_row_cell(parser, cell.prop_id, std::move(cell.value));
}

// The maps use unsigned keys and the live sets signed ids, hence the cast. Without this step an
// entity coming back with equal values would get no row.
template <typename Map>
void prune(Map& signatures, const std::set<int32_t>& live) {
  std::erase_if(signatures, [&](const auto& entry) { return !live.contains(static_cast<int32_t>(entry.first)); });
}

// Stores `signature` for the entity unless it equals the stored one; whether it changed.
bool replace_signature(std::unordered_map<uint32_t, UtilitySignature>& signatures, int32_t entity,
                       UtilitySignature&& signature) {
  auto [slot, fresh] = signatures.try_emplace(static_cast<uint32_t>(entity));
  // A fresh slot counts as changed without a comparison, so a smoke gets its first row even while
  // both counters are missing.
  if (!fresh && signatures_equal(slot->second, signature)) return false;
  slot->second = std::move(signature);
  return true;
}

void collect_smoke_rows(SecondPassParser& parser) {
  const PropInfo* did_smoke = wanted_prop(parser, "m_bDidSmokeEffect");
  if (did_smoke == nullptr) return;
  // Either pointer may be null when the prop is not wanted; stored_value then gives a missing
  // element and the signature keeps its length of two.
  const PropInfo* voxel_update = wanted_prop(parser, "m_nVoxelUpdate");
  const PropInfo* effect_begin = wanted_prop(parser, "m_nSmokeEffectTickBegin");
  for (const int32_t e : sorted_entity_ids(parser.projectile_entities)) {
    // A negative id becomes a huge size_t, so this one test covers both ends of the range.
    if (static_cast<size_t>(e) >= parser.entity_table.size()) continue;
    const EntityRecord& record = parser.entity_table[static_cast<size_t>(e)];
    if (record.empty() || record.class_id >= parser.server_classes->size()) continue;
    if ((*parser.server_classes)[record.class_id].name != "CSmokeGrenadeProjectile") continue;
    const PropMap* props = &record.props;
    if (!smoke_active(props, *did_smoke)) continue;
    UtilitySignature signature;
    signature.push_back(stored_value(props, voxel_update));
    signature.push_back(stored_value(props, effect_begin));
    // Only the two counters decide. The extra cells are read after this check, so an unchanged
    // smoke costs no array work.
    if (!replace_signature(parser.smoke_signatures, e, std::move(signature))) continue;
    std::vector<ExtraCell> extras = extra_cells(parser, props, UtilityMode::Smoke);
    const auto steamid = thrower_steamid(parser, e);
    auto name = thrower_name(parser, e);
    append_utility_row(parser, e, "CSmokeGrenadeProjectile", steamid ? std::optional(Variant::u64(*steamid)) : std::nullopt,
                       name ? std::optional(Variant::string(std::move(*name))) : std::nullopt, std::move(extras));
  }
}

// Whether the stored signature is the extra cells' values followed by the block.
bool fire_signature_matches(const UtilitySignature& stored, const std::vector<ExtraCell>& extras, const Variant& block) {
  if (stored.size() != extras.size() + 1 || !stored.back() || !variant_equals(*stored.back(), block)) return false;
  for (size_t i = 0; i < extras.size(); ++i) {
    if (stored[i].has_value() != extras[i].value.has_value()) return false;
    if (stored[i] && !variant_equals(*stored[i], *extras[i].value)) return false;
  }
  return true;
}

void collect_fire_rows(SecondPassParser& parser) {
  for (const int32_t e : sorted_entity_ids(parser.inferno_entities)) {
    std::vector<ExtraCell> extras = extra_cells(parser, entity_props(parser, e), UtilityMode::Fire);
    // The shift divides by 64: tick 63 gives block 0 and tick 64 block 1, which makes an unchanged
    // fire differ once per block.
    Variant block = Variant::i32(parser.frame_tick >> 6);
    // Compared in place: the cell arrays are copied into the signature only when they changed.
    auto [slot, fresh] = parser.fire_signatures.try_emplace(static_cast<uint32_t>(e));
    if (!fresh && fire_signature_matches(slot->second, extras, block)) continue;
    UtilitySignature& signature = slot->second;
    signature.clear();
    signature.reserve(extras.size() + 1);
    // Cloned and not moved, because the row below still needs the original values.
    for (const ExtraCell& cell : extras) signature.push_back(cell.value ? std::optional(cell.value->clone()) : std::nullopt);
    // The block goes last, where fire_signature_matches looks for it.
    signature.push_back(std::move(block));
    append_utility_row(parser, e, "CInferno", std::nullopt, std::nullopt, std::move(extras));
  }
}

}  // namespace

bool signatures_equal(const UtilitySignature& a, const UtilitySignature& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].has_value() != b[i].has_value()) return false;
    if (a[i] && !variant_equals(*a[i], *b[i])) return false;
  }
  return true;
}

void collect_utility_effects(SecondPassParser& parser) {
  // Pruning runs before the rows and sees only which ids are live now, so an index reused between
  // two collections keeps its signature.
  prune(parser.smoke_signatures, parser.projectile_entities);
  prune(parser.fire_signatures, parser.inferno_entities);
  collect_smoke_rows(parser);
  collect_fire_rows(parser);
}

}  // namespace kestrix::second_pass
