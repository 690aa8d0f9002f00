/*
 * Copies one row group into per-column value lists. open_replay_round finds the group, its row
 * iterator yields one row at a time, and ReplayRowsToDict hands each field to push_value, which
 * picks the stored kind. Failures to read end the loop at once, while the first conversion failure
 * is held back until the rows run out. Only a round with neither is returned.
 */
#include "kestrix/replay/replay_round_reader.h"

#include <algorithm>
#include <bit>
#include <optional>

#include "kestrix/replay/replay_round_source.h"

namespace kestrix::replay {

namespace {

// Caps the up-front reservation at 262144 rows per column. A larger group still converts in full,
// since the vectors grow past it.
constexpr int64_t kReservedRows = int64_t{1} << 18;

using parquet::FieldKind;
using parquet::FieldValue;

// False for the kinds the round's dictionary cannot hold.
bool push_value(ReplayColumnValues& column, const FieldValue& v) {
  // Null is tested before the kind, so a column of a refused kind fails only at its first non-null
  // value.
  if (v.is_null()) {
    column.push_none();
  } else if (v.kind == FieldKind::Bool) {
    column.push_number(ReplayCellKind::Bool, v.bits);
  } else if (parquet::is_signed_integer(v.kind) || parquet::is_temporal(v.kind)) {
    column.push_number(ReplayCellKind::Int, v.bits);
  } else if (parquet::is_unsigned_integer(v.kind)) {
    column.push_number(ReplayCellKind::UInt, v.bits);
  } else if (parquet::is_float(v.kind)) {
    // Every float width is widened to double before its bits are stored, because as_float reads
    // the cell back as a double.
    column.push_number(ReplayCellKind::Float, std::bit_cast<uint64_t>(parquet::float_value(v)));
  } else if (v.kind == FieldKind::Str) {
    column.push_text(ReplayCellKind::Text, v.data);
  } else if (v.kind == FieldKind::Bytes) {
    column.push_text(ReplayCellKind::Bytes, v.data);
  } else {
    return false;  // decimal, group, list, map
  }
  return true;
}

}  // namespace

double ReplayColumnValues::as_float(size_t row) const { return std::bit_cast<double>(cells_[row].value); }

void ReplayColumnValues::push_text(ReplayCellKind kind, std::string_view text) {
  // The offset is the pool size before the append: "ab" then "cde" give offsets 0 and 2. Offsets
  // stay valid when the pool reallocates, which views would not.
  cells_.push_back({kind, static_cast<uint32_t>(text.size()), pool_.size()});
  pool_.append(text);
}

ReplayStatus ReplayRowsToDict::add_row(std::span<const parquet::RowField> row) {
  if (!started_) {
    started_ = true;
    round_.names.reserve(row.size());
    for (const parquet::RowField& f : row) round_.names.emplace_back(f.name);
    round_.columns.resize(row.size());
    for (ReplayColumnValues& column : round_.columns) column.reserve(expected_rows_);
  }
  // Checked before anything is pushed. A refusal further down leaves the earlier columns one value
  // longer than the rest, so a round is unusable after a failed add_row.
  if (row.size() != round_.names.size()) return static_text_error("inconsistent replay parquet row column count");
  for (size_t k = 0; k < row.size(); ++k) {
    if (!push_value(round_.columns[k], row[k].value)) {
      return static_text_error("unsupported replay parquet read field: " + parquet::debug_string(row[k].value));
    }
  }
  return {};
}

ReplayResult<ReplayRound> read_replay_round(const std::string& path, uint64_t row_group) {
  ReplayResult<std::unique_ptr<ReplayRoundSource>> source =
      open_replay_round(path, row_group, ReplayErrorType::ValueError);
  if (!source) return std::move(source).error();
  parquet::Result<parquet::RowIterator> opened = (*source)->group->rows();
  if (!opened) return replay_row_iterator_error(opened.error().message);
  parquet::RowIterator& rows = *opened;
  // Room for the row group's rows up front (what a hostile count can claim is bounded).
  ReplayRowsToDict dict(static_cast<size_t>(std::min<int64_t>(rows.num_rows(), kReservedRows)));
  std::optional<ReplayError> conversion;
  while (true) {
    parquet::Result<bool> more = rows.next();
    if (!more) return replay_row_group_read_error(more.error().message);
    if (!*more) break;
    if (conversion) continue;  // keep reading: a later read failure is reported first
    if (ReplayStatus s = dict.add_row(rows.row()); !s) conversion = std::move(s).error();
  }
  if (conversion) return std::move(*conversion);
  return dict.take();
}

}  // namespace kestrix::replay
