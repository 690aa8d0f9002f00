/*
 * Decides which scalar props can be kept as changes, records those changes and expands them back
 * into one value per row. plan_scalar_columns picks the columns from the prop list and the class
 * field trees, and a SparseScalarColumns built from that plan takes the decoded values, each
 * reduced to 32 bits and stamped with the current row count. That count is the length of the pawn
 * row map, so a row's values have to be written before its slots are appended. materialize later
 * follows a row map and reads each slot's stream forwards, which relies on the rows within a
 * stream ascending.
 */
#include "kestrix/parser/second_pass/collectors/sparse_scalar.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <utility>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/internal_error.h"

namespace kestrix::second_pass {
namespace {

namespace custom_prop = first_pass::custom_prop;

using first_pass::PropCategory;
using first_pass::PropInfo;

// Has to accept only categories that sparse_row_map_of gives a row map for, because
// plan_scalar_columns dereferences that result without checking it.
bool candidate_category(PropCategory c) {
  return c == PropCategory::Team || c == PropCategory::Rules || c == PropCategory::Controller ||
         c == PropCategory::Pawn || c == PropCategory::Other;
}

// NotEligible is final: after U32 then I32 the entry is NotEligible, and another U32 still differs
// from it and leaves it so. The order in which classes are visited therefore does not change the
// result.
void merge_kind(std::unordered_map<uint32_t, ScalarKind>& kinds, uint32_t id, ScalarKind kind) {
  const auto [it, inserted] = kinds.emplace(id, kind);
  if (!inserted && it->second != kind) it->second = ScalarKind::NotEligible;
}

// The values below `field`, a pointer's declared type only (a polymorphic one's other types
// hold no candidate props).
void walk_field(const ClassNodes& cls, const FieldNode& field, bool inside_container,
                const std::unordered_map<uint32_t, size_t>& candidates,
                std::unordered_map<uint32_t, ScalarKind>& kinds) {
  switch (field.kind) {
    case FieldNodeKind::Serializer:
    case FieldNodeKind::Pointer:
      // Children sit side by side from `first`. A pointer or serializer passes the container flag
      // on unchanged, so a value behind a pointer at the top level can still get a column.
      for (uint32_t i = 0; i < field.count; ++i)
        walk_field(cls, cls.nodes[field.first + i], inside_container, candidates, kinds);
      return;
    case FieldNodeKind::Array:
    // The one element node stands for all elements. The flag stays true for everything below,
    // including values behind a pointer inside the element, since one prop id would then carry
    // several values per entity.
    case FieldNodeKind::Vector: walk_field(cls, cls.nodes[field.first], true, candidates, kinds); return;
    case FieldNodeKind::Value: {
      const uint32_t id = field.prop_id;
      if (candidates.find(id) == candidates.end()) return;
      // An ineligible occurrence is merged, not skipped, so a single field inside a container or
      // not kept by the parse rules the prop out for every class.
      ScalarKind kind = ScalarKind::NotEligible;
      if (!inside_container && field.should_parse) kind = scalar_kind_of_decoder(field.decoder_kind);
      merge_kind(kinds, id, kind);
      return;
    }
  }
}

// The 32 bits a value is stored as; nothing when its kind is not the column's.
std::optional<uint32_t> value_bits(ScalarKind kind, const Variant& v) {
  // Bits are kept exactly, so I32 -1 becomes 0xFFFFFFFF and is cast back on expansion. Later
  // comparisons are of bits, not of numbers: 0.0f and -0.0f count as different, and a NaN equals
  // itself when its bits repeat.
  switch (kind) {
    case ScalarKind::Bool:
      if (v.kind() == VariantKind::Bool) return v.get<VariantKind::Bool>() ? 1u : 0u;
      break;
    case ScalarKind::I32:
      if (v.kind() == VariantKind::I32) return static_cast<uint32_t>(v.get<VariantKind::I32>());
      break;
    case ScalarKind::U32:
      if (v.kind() == VariantKind::U32) return v.get<VariantKind::U32>();
      break;
    case ScalarKind::F32:
      if (v.kind() == VariantKind::F32) return std::bit_cast<uint32_t>(v.get<VariantKind::F32>());
      break;
    case ScalarKind::NotEligible: break;
  }
  return std::nullopt;
}

// Gives one optional per row and whether any row got a value. For a slot with changes (row 0, 10)
// and (row 5, 20), row 4 leaves the cursor at 1 and yields 10, while row 5 moves it to 2 and
// yields 20.
template <typename T, typename F>
std::pair<std::vector<std::optional<T>>, bool> expand(const SparseScalarColumns& store, size_t column, const std::vector<uint32_t>& rows, F convert) {
  std::vector<std::optional<T>> values;
  values.reserve(rows.size());
  // Rows of different entities interleave, so each slot keeps its own position. Both the rows and
  // a stream's changes ascend, so no cursor ever has to move back.
  std::vector<size_t> cursors(store.slot_count(), 0);
  bool any = false;
  for (size_t r = 0; r < rows.size(); ++r) {
    const uint32_t slot = rows[r];
    if (slot == kNoSlot) {
      values.emplace_back();
      continue;
    }
    const std::vector<SparseChange>& changes = store.stream(slot, column);
    size_t& cursor = cursors.at(slot);
    while (cursor < changes.size() && changes[cursor].row <= r) ++cursor;
    // The cursor counts the changes at or before this row. Zero means the entity had no value yet,
    // even if a later row brings one.
    if (cursor == 0) {
      values.emplace_back();
    } else {
      values.emplace_back(convert(changes[cursor - 1].bits));
      any = true;
    }
  }
  return {std::move(values), any};
}

}  // namespace

// Covers the same five categories as candidate_category; extending one without the other either
// loses props or dereferences an empty optional in the plan.
std::optional<uint8_t> sparse_row_map_of(PropCategory category) {
  switch (category) {
    case PropCategory::Pawn: return kRowMapPawn;
    case PropCategory::Controller: return kRowMapController;
    case PropCategory::Rules: return kRowMapRules;
    case PropCategory::Team: return kRowMapTeam;
    case PropCategory::Other: return kRowMapWeapon;
    default: return std::nullopt;
  }
}

// Each kind has to match the Variant kind the decoder really produces, because write_column throws
// on the first value that differs.
ScalarKind scalar_kind_of_decoder(DecoderKind kind) {
  switch (kind) {
    case DecoderKind::QuantalizedFloatDecoder:
    case DecoderKind::NoscaleDecoder:
    case DecoderKind::FloatCoordDecoder:
    case DecoderKind::FloatSimulationTimeDecoder: return ScalarKind::F32;
    case DecoderKind::CentityHandleDecoder:
    case DecoderKind::UnsignedDecoder:
    case DecoderKind::BaseDecoder:
    case DecoderKind::AmmoDecoder: return ScalarKind::U32;
    case DecoderKind::BooleanDecoder:
    case DecoderKind::ComponentDecoder:
    case DecoderKind::GameModeRulesDecoder: return ScalarKind::Bool;
    case DecoderKind::SignedDecoder: return ScalarKind::I32;
    default: return ScalarKind::NotEligible;
  }
}

// These ids can be planned without a field in any class, so their kind cannot always be derived
// from a decoder and is fixed here.
ScalarKind usercmd_scalar_kind(uint32_t id) {
  switch (id) {
    case custom_prop::kUsercmdViewangleX:
    case custom_prop::kUsercmdViewangleY:
    case custom_prop::kUsercmdViewangleZ:
    case custom_prop::kUsercmdForwardMove:
    case custom_prop::kUsercmdLeftMove:
    case custom_prop::kUsercmdUpMove: return ScalarKind::F32;
    case custom_prop::kUsercmdImpulse:
    case custom_prop::kUsercmdMouseDx:
    case custom_prop::kUsercmdMouseDy:
    case custom_prop::kUsercmdWeaponSelect:
    case custom_prop::kUsercmdAttack1StartHistoryIndex:
    case custom_prop::kUsercmdAttack2StartHistoryIndex:
    case custom_prop::kUsercmdClientTick: return ScalarKind::I32;
    case custom_prop::kUsercmdConsumedServerAngleChanges: return ScalarKind::U32;
    case custom_prop::kUsercmdLeftHandDesired: return ScalarKind::Bool;
    default: return ScalarKind::NotEligible;
  }
}

// An id that no class has a field for is absent from the result, which differs from being present
// as NotEligible. The plan depends on this difference for the user-command props.
std::unordered_map<uint32_t, ScalarKind> scalar_kinds_by_prop(const first_pass::ClassTable& classes,
                                                             const std::unordered_map<uint32_t, size_t>& candidates) {
  std::unordered_map<uint32_t, ScalarKind> kinds;
  for (const first_pass::ClassRecord& cls : classes)
    for (uint32_t i = 0; i < cls.nodes.top_count; ++i)
      walk_field(cls.nodes, cls.nodes.nodes[cls.nodes.top_first + i], false, candidates, kinds);
  return kinds;
}

std::vector<SparseColumn> plan_scalar_columns(const std::vector<PropInfo>& infos,
                                              const first_pass::ClassTable& classes) {
  std::unordered_map<uint32_t, size_t> candidates;
  // Only the keys matter to the field walk, so a repeated prop id does no harm here.
  for (size_t i = 0; i < infos.size(); ++i)
    if (candidate_category(infos[i].prop_category)) candidates.emplace(infos[i].prop_id, i);
  const auto kinds = scalar_kinds_by_prop(classes, candidates);
  std::vector<SparseColumn> plan;
  for (size_t i = 0; i < infos.size(); ++i) {
    const PropInfo& p = infos[i];
    if (!candidate_category(p.prop_category)) continue;
    const auto found = kinds.find(p.prop_id);
    ScalarKind kind = ScalarKind::NotEligible;
    if (const ScalarKind fixed = usercmd_scalar_kind(p.prop_id); fixed != ScalarKind::NotEligible) {
      // A fixed kind holds when no class has the field or when the fields agree with it. A fixed
      // Bool whose field decodes as U32 gets no column at all, rather than one that would throw on
      // writing.
      if (found == kinds.end() || found->second == fixed) kind = fixed;
    } else if (found != kinds.end()) {
      kind = found->second;
    }
    if (kind == ScalarKind::NotEligible) continue;
    plan.push_back({i, *sparse_row_map_of(p.prop_category), kind});
  }
  return plan;
}

// Spreads the prop ids over three lookups that column_of tries in the same order: a vector for
// small ids, the user-command window, and a hash map for the rest. If a prop id is planned twice,
// the later column takes its place in the lookup.
SparseScalarColumns::SparseScalarColumns(std::vector<SparseColumn> columns, const std::vector<PropInfo>& infos)
    : columns_(std::move(columns)), covered_(infos.size(), 0) {
  window_columns_.fill(kNoColumn);
  // Optional, so that a plan without small ids leaves the vector empty while a plan whose only
  // small id is 0 still gets one entry.
  std::optional<uint32_t> largest_small;
  for (const SparseColumn& c : columns_) {
    // The checked access rejects a position outside `infos`, which lets the next loop index
    // without checks.
    const uint32_t id = infos.at(c.prop_position).prop_id;
    if (id <= kDenseIdLimit) largest_small = std::max(largest_small.value_or(0), id);
  }
  if (largest_small) small_id_columns_.assign(size_t{*largest_small} + 1, kNoColumn);
  for (size_t c = 0; c < columns_.size(); ++c) {
    const uint32_t id = infos[columns_[c].prop_position].prop_id;
    covered_[columns_[c].prop_position] = 1;
    groups_used_[columns_[c].row_map] = true;
    // The subtraction is unsigned: an id below the window wraps to a huge number, fails the
    // comparison and goes to the hash map.
    if (id < small_id_columns_.size()) small_id_columns_[id] = c;
    else if (id - kUsercmdWindowFirst < kUsercmdWindowSize) window_columns_[id - kUsercmdWindowFirst] = c;
    else other_id_columns_[id] = c;
  }
}

// Slots are numbered upwards and never handed out again. forget_entity clears only the index
// entry, so rows already recorded keep pointing at the old slot and its streams.
uint32_t SparseScalarColumns::entity_row(int32_t entity_index) {
  const size_t index = static_cast<size_t>(static_cast<uint32_t>(entity_index));
  if (index >= entity_slots_.size()) entity_slots_.resize(index + 1, kNoSlot);
  if (entity_slots_[index] != kNoSlot) return entity_slots_[index];
  const size_t slot = slot_count();
  if (slot >= kNoSlot) throw InternalError("entity generation count exceeds addressable row storage");
  // Streams lie slot by slot, so adding one stream per column raises slot_count by one. With 3
  // columns, column 1 of slot 2 is stream 7. The resize can move the vectors, so references from
  // stream() must not be held across this call.
  streams_.resize(streams_.size() + columns_.size());
  entity_slots_[index] = static_cast<uint32_t>(slot);
  return static_cast<uint32_t>(slot);
}

void SparseScalarColumns::write_column(int32_t entity_index, size_t column, const Variant& value) {
  const auto bits = value_bits(columns_[column].kind, value);
  if (!bits) throw InternalError("eligible scalar decoder changed its output type");
  // Done before the stream reference is taken below, because a new slot resizes streams_.
  const uint32_t slot = entity_row(entity_index);
  const uint64_t rows = row_count();
  if (rows > std::numeric_limits<uint32_t>::max())
    throw InternalError("player output exceeds addressable row storage");
  const uint32_t row = static_cast<uint32_t>(rows);
  std::vector<SparseChange>& stream = streams_[size_t{slot} * columns_.size() + column];
  // A second write before the row is appended replaces the first, keeping one change per row. This
  // can leave a pair equal to the one before it, as in (10, 5), (11, 9) overwritten to (11, 5),
  // and expansion still gives 5.
  if (!stream.empty() && stream.back().row == row) {
    stream.back().bits = *bits;
  } else if (stream.empty() || stream.back().bits != *bits) {
    stream.push_back({row, *bits});
  }
}

uint64_t SparseScalarColumns::change_count() const {
  uint64_t total = 0;
  for (const auto& s : streams_) total += s.size();
  return total;
}

// The expanded length comes from the column's own row map, while an absent column is counted by
// the pawn row map, so all row maps in use have to grow together.
LazyColumn SparseScalarColumns::materialize(size_t column) const {
  const auto& rows = row_maps_[columns_[column].row_map];
  bool any_change = false;
  // Spares the walk over all rows when nothing was ever written to this column.
  for (uint32_t slot = 0; slot < slot_count() && !any_change; ++slot) any_change = !stream(slot, column).empty();
  LazyColumn out;
  if (!any_change) {
    out.push_missing(row_count());
    return out;
  }
  switch (columns_[column].kind) {
    case ScalarKind::Bool: {
      auto [opt, any] = expand<uint8_t>(*this, column, rows, [](uint32_t b) { return uint8_t(b != 0 ? 1 : 0); });
      // Changes can exist without any row seeing them, for example when the value came after the
      // entity's last row. The column is then absent too, through the fallback at the end.
      if (!any) break;
      std::vector<uint8_t> values;
      values.reserve(opt.size());
      // Bool columns hold plain bytes with a marker for missing values instead of optionals, so
      // the expanded values are converted once more.
      for (const auto& v : opt) values.push_back(v ? *v : kBoolMissing);
      out.column_of_kind(ColumnKind::Bool).get<ColumnKind::Bool>() = std::move(values);
      return out;
    }
    case ScalarKind::I32: {
      auto [values, any] = expand<int32_t>(*this, column, rows, [](uint32_t b) { return static_cast<int32_t>(b); });
      if (!any) break;
      out.column_of_kind(ColumnKind::I32).get<ColumnKind::I32>() = std::move(values);
      return out;
    }
    case ScalarKind::U32: {
      auto [values, any] = expand<uint32_t>(*this, column, rows, [](uint32_t b) { return b; });
      if (!any) break;
      out.column_of_kind(ColumnKind::U32).get<ColumnKind::U32>() = std::move(values);
      return out;
    }
    case ScalarKind::F32: {
      auto [values, any] = expand<float>(*this, column, rows, [](uint32_t b) { return std::bit_cast<float>(b); });
      if (!any) break;
      out.column_of_kind(ColumnKind::F32).get<ColumnKind::F32>() = std::move(values);
      return out;
    }
    case ScalarKind::NotEligible: break;
  }
  out.push_missing(row_count());
  return out;
}

bool deferred_columns_allowed(const first_pass::PropController& props, bool projectile_rows, bool inferno_rows) {
  if (projectile_rows || inferno_rows || props.velocity_wanted() || props.velocity_events() ||
      !props.prop_states().empty())
    return false;
  std::unordered_set<uint32_t> ids;
  for (const PropInfo& p : props.prop_infos()) {
    // An inclusive id range, so any id between the two constants is rejected as well.
    if (p.prop_id >= custom_prop::kVelocityX && p.prop_id <= custom_prop::kVelocity) return false;
    if (!ids.insert(p.prop_id).second) return false;
  }
  return true;
}

// The environment is read on every call. An unset variable, an empty one or "00" leaves the
// columns on.
bool sparse_columns_disabled() {
  const char* value = std::getenv("TERVANDOLO_SPARSE_COLUMNS");
  return value != nullptr && std::strcmp(value, "0") == 0;
}

}  // namespace kestrix::second_pass
