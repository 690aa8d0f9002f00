// Writes a demo's replay file: the rows the parse returned, grouped by the round the caller
// gave each tick, as one row group per round in ascending round order. The file is written
// beside the output under a temporary name and moved over the output only once its footer is
// written and flushed; on any failure the temporary file is removed and an existing output
// is left as it was.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrix/replay/replay_column_source.h"
#include "kestrix/replay/replay_error.h"

namespace kestrix::replay {

// One column to write: the name the caller asked for and the parse column (with data).
struct ReplayOutputColumn {
  std::string name;
  const ReplayColumnSource* column = nullptr;
};

struct ReplayRowGroupInfo {
  int32_t round_number = 0;
  uint64_t row_group = 0;
  uint64_t rows = 0;
};

struct ReplayWriteResult {
  std::vector<ReplayRowGroupInfo> row_groups;
  uint64_t rows = 0;          // rows the parse returned (the tick column's length)
  int64_t parquet_rows = 0;   // rows in the written file, as its footer records them
};

// Checked before anything is parsed: ValueError "ticks and round_numbers must be non-empty
// lists with identical lengths".
ReplayStatus check_replay_ticks(std::span<const int32_t> ticks, std::span<const int32_t> round_numbers);

// The steps after the parse. `tick_column` is the parse's tick column (null when there is none
// or it holds no data); `columns` are the columns with data, in the output's order.
ReplayResult<ReplayWriteResult> write_replay_parquet(const std::string& output_path,
                                                     const ReplayColumnSource* tick_column,
                                                     std::span<const ReplayOutputColumn> columns,
                                                     std::span<const int32_t> ticks,
                                                     std::span<const int32_t> round_numbers);

}  // namespace kestrix::replay
