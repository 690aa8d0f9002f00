// Writes a demo's replay file: the rows the parse returned, grouped by the round the caller
// gave each tick, as one row group per round in ascending round order. The rows may come in
// pieces, in parse order, while the parse runs: each round's row group is filled as its rows
// arrive and written once a later round begins, so that only the open round is held (as
// encoded pages). The file is written beside the output under a temporary name and moved
// over the output only once its footer is written and flushed; on any failure the temporary
// file is removed and an existing output is left as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "kestrix/replay/replay_column_source.h"
#include "kestrix/replay/replay_error.h"

namespace kestrix::replay {

// One column to write: the name the caller asked for and the parse column (with data; in a
// piece of the rows, null where the piece holds none).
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

namespace parquet {
class FileWriter;
class RowGroupWriter;
struct Field;
}  // namespace parquet
class TemporaryReplayOutput;

// How the writer runs the columns' share of a batch of rows: task(i) once for each i below
// `count`, in any order and on any threads, returning when all have run.
using ReplayColumnTasks = std::function<void(size_t count, const std::function<void(size_t)>& task)>;

// The replay file of one parse, written from its rows piece by piece.
class ReplayFileWriter {
 public:
  // `ticks` and `round_numbers` pair up as write_replay_parquet takes them (checked there).
  // Without `column_tasks` the columns are written one after another.
  ReplayFileWriter(std::string output_path, std::span<const int32_t> ticks, std::span<const int32_t> round_numbers,
                   ReplayColumnTasks column_tasks = {});
  ~ReplayFileWriter();
  ReplayFileWriter(const ReplayFileWriter&) = delete;
  ReplayFileWriter& operator=(const ReplayFileWriter&) = delete;

  // The next rows of the parse: its tick column (null when the piece holds none) and one entry
  // per column descriptor, in the output's order, the same names in every piece. The columns
  // that hold data in the first piece with rows at the requested ticks make the file's schema.
  // False when the rows cannot be written as they come (a column with data that the schema
  // lacks or of another type, or rows of a round after a later round's): nothing more can be
  // added then, and the parse's whole output, given as one piece to a new writer, gives the
  // file. Errors: the texts of write_replay_parquet.
  ReplayResult<bool> add(const ReplayColumnSource* tick_column, std::span<const ReplayOutputColumn> columns);
  // The footer written and the file in place. Errors as write_replay_parquet's.
  ReplayResult<ReplayWriteResult> finish();

 private:
  struct SchemaColumn {
    std::string name;
    ReplayColumnKind kind;
  };
  ReplayStatus start(std::span<const ReplayOutputColumn> columns);
  ReplayStatus write_rows(int32_t round, std::span<const uint64_t> rows, std::span<const ReplayOutputColumn> columns);
  ReplayStatus close_round();

  std::string output_path_;
  ReplayColumnTasks column_tasks_;
  std::unordered_map<int32_t, int32_t> tick_round_;
  std::vector<SchemaColumn> schema_;  // after the round number
  std::unique_ptr<TemporaryReplayOutput> output_;
  std::unique_ptr<parquet::FileWriter> writer_;
  parquet::RowGroupWriter* group_ = nullptr;
  std::optional<int32_t> open_round_;
  uint64_t open_rows_ = 0;
  std::vector<int32_t> round_values_;
  ReplayWriteResult result_;
  bool streamable_ = true;
};

// The steps after the parse. `tick_column` is the parse's tick column (null when there is none
// or it holds no data); `columns` are the columns with data, in the output's order.
ReplayResult<ReplayWriteResult> write_replay_parquet(const std::string& output_path,
                                                     const ReplayColumnSource* tick_column,
                                                     std::span<const ReplayOutputColumn> columns,
                                                     std::span<const int32_t> ticks,
                                                     std::span<const int32_t> round_numbers);

}  // namespace kestrix::replay
