#include "kestrix/replay/replay_parquet_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>

#include "kestrix/replay/parquet/file_writer.h"
#include "kestrix/replay/replay_column_writer.h"
#include "tessel/stream/writer/buffered_sink.h"
#include "tessel/stream/writer/file_sink.h"

namespace kestrix::replay {

namespace {

namespace fs = std::filesystem;
using parquet::Annotation;
using parquet::PhysicalType;
using parquet::Repetition;

// The temporary file beside the output; removed unless committed.
class TemporaryOutput {
 public:
  ~TemporaryOutput() {
    sink_.reset();
    if (!path_.empty() && !committed_) ::unlink(path_.c_str());
  }

  // Creates ".<name>.<pid>-<n>.tmp" in the output's folder (create-new).
  ReplayStatus create(const fs::path& output) {
    static std::atomic<unsigned> counter{0};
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
        path_ = std::move(candidate);
        sink_ = std::make_unique<tessel::stream::BufferedSink>(tessel::stream::FileSink::from_fd(fd));
        return {};
      }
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

ReplayStatus write_round(parquet::FileWriter& writer, int32_t round, std::span<const uint64_t> rows,
                         std::span<const ReplayOutputColumn> columns) {
  parquet::Result<parquet::RowGroupWriter*> group = writer.append_row_group();
  if (!group) return replay_row_group_open_error(group.error().message);
  parquet::Result<parquet::ColumnWriter*> round_column = (*group)->next_column();
  if (!round_column) return replay_round_column_open_error(round_column.error().message);
  if (*round_column == nullptr) return replay_round_column_missing_error();
  const std::vector<int32_t> round_values(rows.size(), round);
  if (parquet::Status s = (*round_column)->write_int32({}, round_values); !s) {
    return replay_round_column_write_error(s.error().message);
  }
  if (parquet::Status s = (*round_column)->close(); !s) return replay_round_column_close_error(s.error().message);
  for (const ReplayOutputColumn& c : columns) {
    parquet::Result<parquet::ColumnWriter*> w = (*group)->next_column();
    if (!w) return replay_column_open_error(c.name, w.error().message);
    if (*w == nullptr) return replay_column_missing_error(c.name);
    if (parquet::Status s = write_replay_column(**w, *c.column, rows); !s) {
      return replay_column_write_error(c.name, s.error().message);
    }
    if (parquet::Status s = (*w)->close(); !s) return replay_column_close_error(c.name, s.error().message);
  }
  parquet::Result<parquet::ColumnWriter*> extra = (*group)->next_column();
  if (!extra) return replay_row_group_finish_error(extra.error().message);
  if (*extra != nullptr) return static_text_error("replay parquet schema has an unexpected extra column");
  if (parquet::Status s = (*group)->close(); !s) return replay_row_group_close_error(s.error().message);
  return {};
}

}  // namespace

ReplayStatus check_replay_ticks(std::span<const int32_t> ticks, std::span<const int32_t> round_numbers) {
  if (ticks.empty() || ticks.size() != round_numbers.size()) {
    return value_error("ticks and round_numbers must be non-empty lists with identical lengths");
  }
  return {};
}

ReplayResult<ReplayWriteResult> write_replay_parquet(const std::string& output_path,
                                                     const ReplayColumnSource* tick_column,
                                                     std::span<const ReplayOutputColumn> columns,
                                                     std::span<const int32_t> ticks,
                                                     std::span<const int32_t> round_numbers) {
  if (ReplayStatus s = check_replay_ticks(ticks, round_numbers); !s) return std::move(s).error();
  // A tick listed twice takes its last round number.
  std::unordered_map<int32_t, int32_t> tick_round;
  tick_round.reserve(ticks.size());
  for (size_t i = 0; i < ticks.size(); ++i) tick_round[ticks[i]] = round_numbers[i];

  if (tick_column == nullptr || tick_column->kind() != ReplayColumnKind::I32) {
    return static_text_error("replay parse did not return an int32 tick column");
  }
  std::map<int32_t, std::vector<uint64_t>> rounds;
  const size_t row_count = tick_column->size();
  for (size_t row = 0; row < row_count; ++row) {
    const std::optional<int32_t> tick = tick_column->i32_at(row);
    if (!tick) continue;
    if (auto it = tick_round.find(*tick); it != tick_round.end()) rounds[it->second].push_back(row);
  }
  if (rounds.empty()) return static_text_error("replay parse returned no rows for requested ticks");

  parquet::WriterSettings settings;
  settings.codec = parquet::Codec::Zstd;
  settings.compression_level = 1;
  settings.dictionary_enabled = true;

  for (const ReplayOutputColumn& c : columns) {
    if (c.column == nullptr) return static_text_error("missing replay parquet column " + c.name);
  }
  ReplayResult<parquet::Schema> schema = build_schema(columns);
  if (!schema) return std::move(schema).error();

  const fs::path output(output_path);
  TemporaryOutput temporary;
  if (ReplayStatus s = temporary.create(output); !s) return std::move(s).error();
  parquet::Result<std::unique_ptr<parquet::FileWriter>> writer =
      parquet::FileWriter::open(temporary.sink(), std::move(schema).value(), settings);
  if (!writer) return replay_writer_open_error(writer.error().message);

  ReplayWriteResult result;
  result.rows = row_count;
  for (const auto& [round, rows] : rounds) {
    if (ReplayStatus s = write_round(**writer, round, rows, columns); !s) return std::move(s).error();
    result.row_groups.push_back({round, result.row_groups.size(), rows.size()});
  }
  if (parquet::Status s = (*writer)->close(); !s) return replay_close_error(s.error().message);
  result.parquet_rows = (*writer)->metadata().num_rows;
  if (ReplayStatus s = temporary.commit(output); !s) return std::move(s).error();
  return result;
}

}  // namespace kestrix::replay
