// One round of a replay file as plain data: the column names in file order and, per column,
// one value per row, for the module to turn into a dictionary of lists. Nulls, booleans,
// integers of any width (dates, times and timestamps as their counts), floats of any width,
// texts and byte arrays; decimals, groups, lists and maps are refused.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/replay/parquet/row_iterator.h"
#include "kestrix/replay/replay_error.h"

namespace kestrix::replay {

enum class ReplayCellKind : uint8_t { None, Bool, Int, UInt, Float, Text, Bytes };

// The values of one column, compactly: kinds and numbers inline, texts in one shared pool.
class ReplayColumnValues {
 public:
  size_t size() const { return cells_.size(); }
  ReplayCellKind kind(size_t row) const { return cells_[row].kind; }
  bool as_bool(size_t row) const { return cells_[row].value != 0; }
  int64_t as_int(size_t row) const { return static_cast<int64_t>(cells_[row].value); }
  uint64_t as_uint(size_t row) const { return cells_[row].value; }
  double as_float(size_t row) const;
  // Text and Bytes.
  std::string_view as_text(size_t row) const {
    return std::string_view(pool_).substr(cells_[row].value, cells_[row].length);
  }

  void reserve(size_t rows) { cells_.reserve(rows); }
  void push_none() { cells_.push_back({ReplayCellKind::None, 0, 0}); }
  void push_number(ReplayCellKind kind, uint64_t bits) { cells_.push_back({kind, 0, bits}); }
  void push_text(ReplayCellKind kind, std::string_view text);

 private:
  struct Cell {
    ReplayCellKind kind;
    uint32_t length;
    uint64_t value;  // bits of the number, or the text's offset in pool_
  };
  std::vector<Cell> cells_;
  std::string pool_;
};

struct ReplayRound {
  std::vector<std::string> names;
  std::vector<ReplayColumnValues> columns;
};

// Turns rows into columns: names and their order come from the first row, later rows are
// taken by position. Fails with "inconsistent replay parquet row column count" or
// "unsupported replay parquet read field: " and the value's debug rendering.
class ReplayRowsToDict {
 public:
  // `expected_rows`: room made in each column once the first row gives the columns.
  explicit ReplayRowsToDict(size_t expected_rows = 0) : expected_rows_(expected_rows) {}

  ReplayStatus add_row(std::span<const parquet::RowField> row);
  ReplayRound take() { return std::move(round_); }

 private:
  size_t expected_rows_;
  bool started_ = false;
  ReplayRound round_;
};

// The whole round behind `read_replay_parquet_round`: open as both readers do ("row_group <n>
// is out of range" a ValueError here), then every row; a failing row read wins over a
// conversion failure met earlier, as when all rows are read before they are converted.
ReplayResult<ReplayRound> read_replay_round(const std::string& path, uint64_t row_group);

}  // namespace kestrix::replay
