// The tick filter of a parse's combined columns (filter_columns_by_ticks, collect_data.h).
#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/internal_error.h"
#include "kestrix/parser/second_pass/collectors/collect_data.h"

namespace kestrix::second_pass {
namespace {

// The selected rows in ascending order; nothing when every row is selected.
std::optional<std::vector<size_t>> selected_rows(const TickSet& wanted, const PropColumns& columns) {
  // Empty rows and no result mean opposite things: an empty list selects nothing, while nullopt
  // selects everything. A tick column that is absent or not I32 gives the empty list, so every
  // filtered column ends up with zero rows.
  std::vector<size_t> rows;
  const auto it = columns.find(first_pass::kTickPropId);
  if (it == columns.end() || !it->second.column() || it->second.column()->kind() != ColumnKind::I32) return rows;
  const auto& ticks = it->second.column()->get<ColumnKind::I32>();
  for (size_t r = 0; r < ticks.size(); ++r)
    if (ticks[r] && wanted.contains(*ticks[r])) rows.push_back(r);
  if (rows.size() == ticks.size()) return std::nullopt;
  return rows;
}

template <typename Elements>
Elements pick(const Elements& all, const std::vector<size_t>& rows) {
  Elements out;
  out.reserve(rows.size());
  for (const size_t r : rows) {
    // Row numbers come from the tick column, so a shorter column would be read past its end
    // without this check.
    if (r >= all.size()) throw InternalError("selected row beyond the column's length");
    out.push_back(all[r]);
  }
  return out;
}

template <typename Elements>
Elements pick_of(const Elements& all, const std::vector<size_t>& rows) {
  if constexpr (std::is_same_v<Elements, StringDictionary>) {
    Elements out = all;  // every text stays; only the rows are picked
    out.rows() = pick(all.rows(), rows);
    return out;
  } else {
    return pick(all, rows);
  }
}

// Builds one function per alternative of the variant and calls the one at the stored index, so the
// result holds the same alternative as the source.
template <size_t... I>
ColumnStorage pick_storage(const ColumnStorage& from, const std::vector<size_t>& rows, std::index_sequence<I...>) {
  using Picker = ColumnStorage (*)(const ColumnStorage&, const std::vector<size_t>&);
  static constexpr Picker pickers[] = {+[](const ColumnStorage& f, const std::vector<size_t>& r) {
    return ColumnStorage(std::in_place_index<I>, pick_of(std::get<I>(f), r));
  }...};
  return pickers[from.index()](from, rows);
}

LazyColumn select_column(const LazyColumn& column, const std::vector<size_t>& rows) {
  LazyColumn out;
  // A column without values carries only a count of missing rows, which becomes the number of
  // selected rows.
  if (!column.column()) {
    out.push_missing(rows.size());
    return out;
  }
  const ColumnValues& values = *column.column();
  ColumnValues& into = out.column_of_kind(values.kind());
  into.storage() = pick_storage(values.storage(), rows, std::make_index_sequence<std::variant_size_v<ColumnStorage>>());
  return out;
}

}  // namespace

// No result tells the caller to keep the input columns; an empty tick list means no filter, not an
// empty selection.
std::optional<PropColumns> filter_columns_by_ticks(const std::vector<int32_t>& wanted_ticks,
                                                   const PropColumns& columns) {
  if (wanted_ticks.empty()) return std::nullopt;
  return filter_columns_by_tick_set(TickSet(wanted_ticks), columns);
}

std::optional<PropColumns> filter_columns_by_tick_set(const TickSet& wanted_ticks, const PropColumns& columns) {
  if (wanted_ticks.empty()) return std::nullopt;
  const std::optional<std::vector<size_t>> rows = selected_rows(wanted_ticks, columns);
  // The collection keeps only wanted ticks already, so usually every row stays: the combined
  // columns are kept as they are then, without a copy.
  if (!rows) return std::nullopt;
  PropColumns out;
  out.reserve(columns.size());
  // The same row list is applied to every column, which keeps them aligned with each other.
  for (const auto& [id, column] : columns) out.emplace(id, select_column(column, *rows));
  return out;
}

}  // namespace kestrix::second_pass
