// SparseScalarColumns: scalar props of the entities a player row reads (pawn, controller,
// game rules, team, active weapon) recorded once per change instead of once per row. Every
// entity generation gets a slot and one change stream per column; the row collector appends
// each row's entity slots to the row maps, and the end of the segment expands the streams
// into full columns (materialize_sparse_columns) with one forward pass per column.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kestrix/parser/first_pass/custom_props.h"
#include "kestrix/parser/first_pass/first_pass_output.h"
#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/second_pass/values/columns.h"
#include "kestrix/parser/second_pass/values/variant.h"

namespace kestrix::second_pass {

enum class ScalarKind : uint8_t { Bool = 0, I32 = 1, U32 = 2, F32 = 3, NotEligible = 255 };

// Row maps: which entity of a row a column reads.
inline constexpr size_t kRowMapPawn = 0;
inline constexpr size_t kRowMapController = 1;
inline constexpr size_t kRowMapRules = 2;
inline constexpr size_t kRowMapTeam = 3;
inline constexpr size_t kRowMapWeapon = 4;
inline constexpr size_t kRowMapCount = 5;

inline constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
inline constexpr size_t kNoColumn = ~size_t{0};

// The user-command window: the 1024 prop ids from the first user-command prop on are looked
// up by index.
inline constexpr uint32_t kUsercmdWindowFirst = first_pass::custom_prop::kUsercmdViewangleX;
inline constexpr size_t kUsercmdWindowSize = 1024;
// Dense lookup covers planned ids up to this one.
inline constexpr uint32_t kDenseIdLimit = 99999;

struct SparseColumn {
  size_t prop_position = 0;  // in the PropInfo list
  uint8_t row_map = 0;
  ScalarKind kind = ScalarKind::NotEligible;
  friend bool operator==(const SparseColumn&, const SparseColumn&) = default;
};

// From this row on the value is `bits`.
struct SparseChange {
  uint32_t row = 0;
  uint32_t bits = 0;
  friend bool operator==(const SparseChange&, const SparseChange&) = default;
};

// The row map of a source category; nothing for categories without sparse columns.
std::optional<uint8_t> sparse_row_map_of(first_pass::PropCategory category);

// The ScalarKind of a value of a decoder, or NotEligible.
ScalarKind scalar_kind_of_decoder(DecoderKind kind);

// The fixed kinds of the user-command props; NotEligible for other ids.
ScalarKind usercmd_scalar_kind(uint32_t prop_id);

// Prop id to merged ScalarKind over every top-level value field of every class (fields inside
// arrays and vectors, and fields the parse does not keep, are not eligible), for the ids of
// `candidates` only.
std::unordered_map<uint32_t, ScalarKind> scalar_kinds_by_prop(const first_pass::ClassTable& classes,
                                                             const std::unordered_map<uint32_t, size_t>& candidates);

// The planned columns, in PropInfo order.
std::vector<SparseColumn> plan_scalar_columns(const std::vector<first_pass::PropInfo>& infos,
                                              const first_pass::ClassTable& classes);

class SparseScalarColumns {
 public:
  // The store of a non-empty plan; `infos` gives the prop ids of the planned positions.
  SparseScalarColumns(std::vector<SparseColumn> columns, const std::vector<first_pass::PropInfo>& infos);

  const std::vector<SparseColumn>& columns() const { return columns_; }
  size_t column_count() const { return columns_.size(); }
  bool covers(size_t prop_position) const { return prop_position < covered_.size() && covered_[prop_position] != 0; }
  // Whether row map m (1 to 4) has a column.
  bool uses_row_map(size_t m) const { return groups_used_[m]; }

  // The column of a prop id, or kNoColumn.
  size_t column_of(uint32_t prop_id) const {
    if (prop_id < small_id_columns_.size()) return small_id_columns_[prop_id];
    if (prop_id - kUsercmdWindowFirst < kUsercmdWindowSize) return window_columns_[prop_id - kUsercmdWindowFirst];
    if (other_id_columns_.empty()) return kNoColumn;
    const auto it = other_id_columns_.find(prop_id);
    return it == other_id_columns_.end() ? kNoColumn : it->second;
  }

  // Records a decoded value of a planned prop (ignores every other prop id). Throws
  // InternalError when the value's kind is not the column's or the row count passed 32 bits.
  void write(int32_t entity_index, uint32_t prop_id, const Variant& value) {
    const size_t column = column_of(prop_id);
    if (column != kNoColumn) write_column(entity_index, column, value);
  }
  void write_column(int32_t entity_index, size_t column, const Variant& value);

  // The slot of an entity index, allocating one (and its streams) on first use.
  uint32_t entity_row(int32_t entity_index);
  // A new entity at this index (or its removal): its next use takes a fresh slot.
  void forget_entity(int32_t entity_index) {
    if (entity_index >= 0 && static_cast<size_t>(entity_index) < entity_slots_.size())
      entity_slots_[static_cast<size_t>(entity_index)] = kNoSlot;
  }

  std::vector<uint32_t>& row_map(size_t m) { return row_maps_[m]; }
  const std::vector<uint32_t>& row_map(size_t m) const { return row_maps_[m]; }
  uint64_t row_count() const { return row_maps_[kRowMapPawn].size(); }

  size_t slot_count() const { return columns_.empty() ? 0 : streams_.size() / columns_.size(); }
  const std::vector<SparseChange>& stream(uint32_t slot, size_t column) const {
    return streams_[slot * columns_.size() + column];
  }
  size_t stream_count() const { return streams_.size(); }
  uint64_t change_count() const;

  // Column c expanded over the rows (absent with every row counted when no row has a value).
  LazyColumn materialize(size_t column) const;

 private:
  std::vector<SparseColumn> columns_;
  std::vector<size_t> small_id_columns_;
  std::vector<uint8_t> covered_;
  std::vector<uint32_t> entity_slots_;
  std::vector<std::vector<SparseChange>> streams_;
  std::array<std::vector<uint32_t>, kRowMapCount> row_maps_;
  std::unordered_map<uint32_t, size_t> other_id_columns_;
  std::array<size_t, kUsercmdWindowSize> window_columns_;
  std::array<bool, kRowMapCount> groups_used_{};
};

// The per-PropInfo column array's preconditions: no projectile or inferno rows, no velocity
// rows for events, no prop states, no velocity prop and no prop id listed twice.
bool deferred_columns_allowed(const first_pass::PropController& props, bool projectile_rows, bool inferno_rows);
// Whether TERVANDOLO_SPARSE_COLUMNS switches the sparse columns off (exactly "0").
bool sparse_columns_disabled();

}  // namespace kestrix::second_pass
