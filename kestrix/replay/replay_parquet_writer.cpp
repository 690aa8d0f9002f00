/*
 * Turns parse rows into a Parquet file with one row group per round, finding each row's round
 * through its tick. The first piece with matching rows makes add() call start(), which fixes the
 * schema, creates the temporary file and opens the library writer. Later pieces are checked
 * against that schema before write_rows() fills the open row group, and a change of round goes
 * through close_round(). finish() comes last: it closes the open round, writes the footer and
 * renames the file into place. A writer dropped earlier unlinks its temporary file.
 * write_replay_parquet() takes this path with a single piece.
 */
#include "kestrix/replay/replay_parquet_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "kestrix/replay/parquet/file_writer.h"
#include "kestrix/replay/replay_column_writer.h"
#include "tessel/stream/writer/buffered_sink.h"
#include "tessel/stream/writer/file_sink.h"

namespace kestrix::replay {

namespace fs = std::filesystem;
using parquet::Annotation;
using parquet::PhysicalType;
using parquet::Repetition;

// The temporary file beside the output; removed unless committed.
class TemporaryReplayOutput {
 public:
  // Closes the sink before unlinking. path_ stays empty when create() failed, so there is nothing
  // to remove, and after a commit the temporary name no longer exists.
  ~TemporaryReplayOutput() {
    sink_.reset();
    if (!path_.empty() && !committed_) ::unlink(path_.c_str());
  }

  // Creates ".<name>.<pid>-<n>.tmp" in the output's folder (create-new).
  ReplayStatus create(const fs::path& output) {
    // Shared by the whole process: writers for the same output differ in this number within one
    // process and in the pid across processes, as in .replay.parquet.4711-0.tmp.
    static std::atomic<unsigned> counter{0};
    // Staying in the output's folder keeps the later rename within one file system; a bare file
    // name has no parent and uses the current folder.
    const fs::path dir = output.has_parent_path() ? output.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name(1, '.');
      name += output.filename().string();
      name += '.';
      name += std::to_string(::getpid());
      name += '-';
      name += std::to_string(counter++);
      name += ".tmp";
      fs::path candidate = dir / name;
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        // Set only once the exclusive open has succeeded, so the destructor never unlinks a file
        // that something else created.
        path_ = std::move(candidate);
        sink_ = std::make_unique<tessel::stream::BufferedSink>(tessel::stream::FileSink::from_fd(fd));
        return {};
      }
      // A taken name or an interrupted call leads to another try under the next number; anything
      // else, such as a missing folder, ends at once.
      if (errno != EEXIST && errno != EINTR) return replay_create_error(std::strerror(errno));
    }
    return replay_create_error(std::strerror(EEXIST));
  }

  tessel::stream::ByteSink& sink() { return *sink_; }

  // The writer has flushed (and synced) the file; close it and move it over the output.
  ReplayStatus commit(const fs::path& output) {
    sink_.reset();
    std::error_code ec;
    fs::rename(path_, output, ec);
    if (ec) return replay_close_error(ec.message());
    committed_ = true;
    return {};
  }

 private:
  fs::path path_;
  std::unique_ptr<tessel::stream::BufferedSink> sink_;
  bool committed_ = false;
};

namespace {

// Puts the required round number at field 0 and the columns after it as optional fields, in the
// order given. write_rows() counts on this: schema_[k] is file column k + 1. Every entry needs a
// non-null column here, which start() sees to.
ReplayResult<parquet::Schema> build_schema(std::span<const ReplayOutputColumn> columns) {
  std::vector<parquet::Field> fields;
  fields.reserve(columns.size() + 1);
  parquet::Result<parquet::Field> round =
      parquet::make_field("round_number", PhysicalType::Int32, Annotation::None, Repetition::Required);
  if (!round) return replay_round_schema_error(round.error().message);
  fields.push_back(std::move(round).value());
  for (const ReplayOutputColumn& c : columns) {
    const std::optional<ReplayParquetType> type = replay_parquet_type(c.column->kind());
    if (!type) return static_text_error(unsupported_column_text(*c.column));
    parquet::Result<parquet::Field> f = parquet::make_field(c.name, type->physical, type->annotation, Repetition::Optional);
    if (!f) return static_text_error(f.error().message);
    fields.push_back(std::move(f).value());
  }
  parquet::Result<parquet::Schema> schema = parquet::Schema::message("replay", std::move(fields));
  if (!schema) return replay_schema_error(schema.error().message);
  return std::move(schema).value();
}

// Different kinds may share a column when physical type and annotation agree. A kind without a
// Parquet type matches nothing, itself included.
bool same_parquet_type(ReplayColumnKind a, ReplayColumnKind b) {
  const std::optional<ReplayParquetType> x = replay_parquet_type(a);
  const std::optional<ReplayParquetType> y = replay_parquet_type(b);
  return x && y && x->physical == y->physical && x->annotation == y->annotation;
}

}  // namespace

ReplayStatus check_replay_ticks(std::span<const int32_t> ticks, std::span<const int32_t> round_numbers) {
  if (ticks.empty() || ticks.size() != round_numbers.size()) {
    return value_error("ticks and round_numbers must be non-empty lists with identical lengths");
  }
  return {};
}

ReplayFileWriter::ReplayFileWriter(std::string output_path, std::span<const int32_t> ticks,
                                   std::span<const int32_t> round_numbers, ReplayColumnTasks column_tasks)
    : output_path_(std::move(output_path)), column_tasks_(std::move(column_tasks)) {
  // A tick listed twice takes its last round number.
  tick_round_.reserve(ticks.size());
  // Ticks 20, 20 with rounds 9, 3 leave 20 mapped to 3. Stopping at the shorter list keeps unequal
  // lengths from reading past an end.
  for (size_t i = 0; i < ticks.size() && i < round_numbers.size(); ++i) tick_round_[ticks[i]] = round_numbers[i];
}

// Defined here because the header only forward-declares the types behind output_ and writer_.
// Members go in reverse order, so writer_ is destroyed before the output it writes to.
ReplayFileWriter::~ReplayFileWriter() = default;

// Builds the schema before creating any file, so a refused column or name leaves nothing on disk.
// Columns null in this piece stay out of the schema for good.
ReplayStatus ReplayFileWriter::start(std::span<const ReplayOutputColumn> columns) {
  std::vector<ReplayOutputColumn> present;
  for (const ReplayOutputColumn& c : columns)
    if (c.column != nullptr) present.push_back(c);
  ReplayResult<parquet::Schema> schema = build_schema(present);
  if (!schema) return std::move(schema).error();
  for (const ReplayOutputColumn& c : present) schema_.push_back({c.name, c.column->kind()});

  parquet::WriterSettings settings;
  settings.codec = parquet::Codec::Zstd;
  settings.compression_level = 1;
  settings.dictionary_enabled = true;
  output_ = std::make_unique<TemporaryReplayOutput>();
  if (ReplayStatus s = output_->create(fs::path(output_path_)); !s) return std::move(s).error();
  parquet::Result<std::unique_ptr<parquet::FileWriter>> writer =
      parquet::FileWriter::open(output_->sink(), std::move(schema).value(), settings);
  if (!writer) return replay_writer_open_error(writer.error().message);
  writer_ = std::move(writer).value();
  return {};
}

// Sorts the piece's rows by round and makes all its checks before writing, so a false result
// leaves none of this piece in the file. True also covers a piece without rows or without
// requested ticks.
ReplayResult<bool> ReplayFileWriter::add(const ReplayColumnSource* tick_column,
                                         std::span<const ReplayOutputColumn> columns) {
  if (!streamable_) return false;
  const size_t rows = tick_column != nullptr ? tick_column->size() : 0;
  if (rows == 0) {
    // No rows; a column with some means the tick column went missing.
    for (const ReplayOutputColumn& c : columns)
      if (c.column != nullptr && c.column->size() > 0)
        return static_text_error("replay parse did not return an int32 tick column");
    return true;
  }
  if (tick_column->kind() != ReplayColumnKind::I32)
    return static_text_error("replay parse did not return an int32 tick column");
  result_.rows += rows;

  // The piece's rows by round, each round's in parse order.
  std::map<int32_t, std::vector<uint64_t>> rounds;
  for (size_t row = 0; row < rows; ++row) {
    const std::optional<int32_t> tick = tick_column->i32_at(row);
    if (!tick) continue;
    if (auto it = tick_round_.find(*tick); it != tick_round_.end()) rounds[it->second].push_back(row);
  }
  // Such a piece neither creates the file nor settles the schema.
  if (rounds.empty()) return true;

  if (!writer_) {
    if (ReplayStatus s = start(columns); !s) return std::move(s).error();
  } else {
    // The schema came from an earlier piece: this one must fit it.
    size_t k = 0;
    // Walks both lists together, k standing at the next schema column. With schema tick, health,
    // weapon, a piece of tick, health, armor, weapon reaches k = 3 if armor is null and is refused
    // if armor holds data.
    for (const ReplayOutputColumn& c : columns) {
      if (k < schema_.size() && c.name == schema_[k].name) {
        if (c.column != nullptr && !same_parquet_type(c.column->kind(), schema_[k].kind)) streamable_ = false;
        ++k;
      } else if (c.column != nullptr) {
        streamable_ = false;  // data the schema has no column for
      }
    }
    if (k != schema_.size()) streamable_ = false;
  }
  // Rows of a round written already, or before the open one, came too late.
  if (open_round_ && rounds.begin()->first < *open_round_) streamable_ = false;
  for (const ReplayRowGroupInfo& g : result_.row_groups)
    if (rounds.count(g.round_number)) streamable_ = false;
  if (!streamable_) return false;

  // The map yields rounds in ascending order, and the last one stays open for rows in the next
  // piece.
  for (const auto& [round, round_rows] : rounds) {
    if (ReplayStatus s = write_rows(round, round_rows, columns); !s) return std::move(s).error();
  }
  return true;
}

ReplayStatus ReplayFileWriter::write_rows(int32_t round, std::span<const uint64_t> rows,
                                          std::span<const ReplayOutputColumn> columns) {
  if (open_round_ && *open_round_ != round) {
    if (ReplayStatus s = close_round(); !s) return s;
  }
  if (!open_round_) {
    parquet::Result<parquet::RowGroupWriter*> group = writer_->append_row_group();
    if (!group) return replay_row_group_open_error(group.error().message);
    group_ = *group;
    open_round_ = round;
    open_rows_ = 0;
  }
  parquet::Result<parquet::ColumnWriter*> round_column = group_->column(0);
  if (!round_column) return replay_round_column_open_error(round_column.error().message);
  round_values_.assign(rows.size(), round);
  if (parquet::Status s = (*round_column)->write_int32({}, round_values_); !s) {
    return replay_round_column_write_error(s.error().message);
  }
  // The schema's columns in this piece, each with its writer; then their rows, column by
  // column on the column tasks (each writer is touched by one task only).
  struct Batch {
    const ReplayOutputColumn* column;
    parquet::ColumnWriter* writer;
    std::optional<std::string> error;
  };
  std::vector<Batch> batches;
  batches.reserve(schema_.size());
  for (const ReplayOutputColumn& c : columns) {
    // batches.size() doubles as the index of the next schema column, so entries outside the schema
    // are passed over; add() has made sure they hold no data.
    if (batches.size() == schema_.size() || c.name != schema_[batches.size()].name) continue;
    parquet::Result<parquet::ColumnWriter*> w = group_->column(batches.size() + 1);
    if (!w) return replay_column_open_error(c.name, w.error().message);
    batches.push_back({&c, *w, std::nullopt});
  }
  // Keeps the error in the batch's own slot, since a task returns nothing and may run on another
  // thread. Null columns are filled with as many nulls as there are rows, keeping column lengths
  // equal.
  const auto write = [&](size_t i) {
    Batch& b = batches[i];
    const parquet::Status s = b.column->column != nullptr ? write_replay_column(*b.writer, *b.column->column, rows)
                                                          : write_replay_nulls(*b.writer, rows.size());
    if (!s) b.error = s.error().message;
  };
  if (column_tasks_ && batches.size() > 1) {
    // The runner must not return early: the task refers to batches and rows of this call.
    column_tasks_(batches.size(), write);
  } else {
    for (size_t i = 0; i < batches.size(); ++i) write(i);
  }
  // Reports the first failure in schema order, whichever task failed first.
  for (const Batch& b : batches)
    if (b.error) return replay_column_write_error(b.column->name, *b.error);
  open_rows_ += rows.size();
  return {};
}

ReplayStatus ReplayFileWriter::close_round() {
  if (parquet::Status s = group_->close(); !s) return replay_row_group_close_error(s.error().message);
  result_.row_groups.push_back({*open_round_, result_.row_groups.size(), open_rows_});
  group_ = nullptr;
  open_round_.reset();
  return {};
}

ReplayResult<ReplayWriteResult> ReplayFileWriter::finish() {
  if (open_round_) {
    if (ReplayStatus s = close_round(); !s) return std::move(s).error();
  }
  if (!writer_ || result_.row_groups.empty()) return static_text_error("replay parse returned no rows for requested ticks");
  // The footer goes through the sink, so this has to come before commit() destroys it.
  if (parquet::Status s = writer_->close(); !s) return replay_close_error(s.error().message);
  result_.parquet_rows = writer_->metadata().num_rows;
  if (ReplayStatus s = output_->commit(fs::path(output_path_)); !s) return std::move(s).error();
  return result_;
}

ReplayResult<ReplayWriteResult> write_replay_parquet(const std::string& output_path,
                                                     const ReplayColumnSource* tick_column,
                                                     std::span<const ReplayOutputColumn> columns,
                                                     std::span<const int32_t> ticks,
                                                     std::span<const int32_t> round_numbers) {
  if (ReplayStatus s = check_replay_ticks(ticks, round_numbers); !s) return std::move(s).error();
  ReplayFileWriter writer(output_path, ticks, round_numbers);
  // One piece: every round is complete in it, so it is always written as it comes.
  ReplayResult<bool> taken = writer.add(tick_column, columns);
  // Only an error is looked for; a piece without matching rows passes here and is refused by
  // finish().
  if (!taken) return std::move(taken).error();
  return writer.finish();
}

}  // namespace kestrix::replay
