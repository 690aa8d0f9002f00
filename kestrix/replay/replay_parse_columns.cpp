/*
 * Presents parse columns to the replay writer without copying them, and runs the parse so that its
 * rows become a file. A column goes from a PropColumns map into a ParseColumnSource, and the
 * writer gets pointers to those sources, so the map has to outlive the write.
 * parse_into_replay_file first streams pieces through a sink into a ReplayFileWriter. If the
 * writer declines a piece, it restores the saved settings, parses again and hands the finished
 * output to write_replay_from_parse.
 */
#include "kestrix/replay/replay_parse_columns.h"

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/first_pass/prop_names.h"
#include "kestrix/parser/row_channels.h"
#include "kestrix/parser/thread_pool.h"

namespace kestrix::replay {

namespace {
// Size of the pool that parse_into_replay_file creates for one call, in addition to the threads
// that parse.
constexpr size_t kColumnThreads = 4;
}  // namespace

using second_pass::ColumnKind;

// The result tells the caller which typed accessor fits, since each of them reads the column as
// one fixed kind. A kind without a counterpart, such as U64Vec, becomes Other, and the writer
// answers that with an error.
ReplayColumnKind ParseColumnSource::kind() const {
  switch (column_.kind()) {
    case ColumnKind::U32: return ReplayColumnKind::U32;
    case ColumnKind::Bool: return ReplayColumnKind::Bool;
    case ColumnKind::U64: return ReplayColumnKind::U64;
    case ColumnKind::F32: return ReplayColumnKind::F32;
    case ColumnKind::I32: return ReplayColumnKind::I32;
    case ColumnKind::String: return ReplayColumnKind::String;
    case ColumnKind::SharedString: return ReplayColumnKind::SharedString;
    case ColumnKind::StringVec: return ReplayColumnKind::StringVec;
    default: return ReplayColumnKind::Other;
  }
}

std::optional<uint32_t> ParseColumnSource::u32_at(size_t row) const { return column_.get<ColumnKind::U32>()[row]; }

std::optional<bool> ParseColumnSource::bool_at(size_t row) const {
  const uint8_t v = column_.get<ColumnKind::Bool>()[row];
  // Missing has to be tested before the comparison below, which would otherwise report a missing
  // value as false.
  if (v == second_pass::kBoolMissing) return std::nullopt;
  return v == second_pass::kBoolTrue;
}

std::optional<uint64_t> ParseColumnSource::u64_at(size_t row) const { return column_.get<ColumnKind::U64>()[row]; }
std::optional<float> ParseColumnSource::f32_at(size_t row) const { return column_.get<ColumnKind::F32>()[row]; }
std::optional<int32_t> ParseColumnSource::i32_at(size_t row) const { return column_.get<ColumnKind::I32>()[row]; }

std::optional<std::string_view> ParseColumnSource::string_at(size_t row) const {
  // Bound by reference so that the returned view points at the column's own string and not at a
  // copy that dies here. An empty string is a value and differs from a missing one.
  const std::optional<std::string>& v = column_.get<ColumnKind::String>()[row];
  if (!v) return std::nullopt;
  return std::string_view(*v);
}

uint32_t ParseColumnSource::shared_id_at(size_t row) const {
  // The id is passed on unchecked: it may be the missing id or lie past the texts, so compare it
  // with dictionary_size() before asking for its text.
  return column_.get<ColumnKind::SharedString>().rows()[row];
}
size_t ParseColumnSource::dictionary_size() const { return column_.get<ColumnKind::SharedString>().value_count(); }
std::string_view ParseColumnSource::dictionary_text(uint32_t id) const {
  return column_.get<ColumnKind::SharedString>().text(id);
}

size_t ParseColumnSource::string_list_size(size_t row) const {
  const auto& lists = column_.get<ColumnKind::StringVec>();
  // A list column may have fewer rows than the others, and the rows it lacks count as empty lists.
  // string_list_item has no such check, so its indexes must stay below the size given here.
  return row < lists.size() ? lists[row].size() : 0;
}
std::string_view ParseColumnSource::string_list_item(size_t row, size_t item) const {
  return column_.get<ColumnKind::StringVec>()[row][item];
}

ReplayParseColumns replay_columns_of(std::span<const first_pass::PropInfo> descriptors,
                                     const second_pass::PropColumns& rows) {
  ReplayParseColumns out;
  // Null covers two cases: no entry for the id, and an entry that never got a column. Growing a
  // deque at its end leaves its elements in place, so pointers handed out earlier stay valid.
  auto source_of = [&](uint32_t prop_id) -> const ReplayColumnSource* {
    const auto it = rows.find(prop_id);
    if (it == rows.end() || !it->second.has_column()) return nullptr;
    return &out.sources.emplace_back(*it->second.column());
  };
  // Resolved before the descriptors so that the tick entry below can share this source, and so
  // that tick is set even if no descriptor names it.
  out.tick = source_of(first_pass::kTickPropId);
  out.columns.reserve(descriptors.size());
  for (const first_pass::PropInfo& info : descriptors) {
    out.columns.push_back(
        {info.prop_friendly_name, info.prop_id == first_pass::kTickPropId ? out.tick : source_of(info.prop_id)});
  }
  return out;
}

ReplayParseColumns replay_columns_of(const ParseOutput& output) {
  ReplayParseColumns out = replay_columns_of(output.prop_controller.prop_infos(), output.prop_columns);
  // Only the whole output drops its empty columns; a piece keeps its null entries.
  std::erase_if(out.columns, [](const ReplayOutputColumn& c) { return c.column == nullptr; });
  return out;
}

void set_replay_parse_request(ParseSettings& settings, const std::vector<std::string>& wanted_props,
                              std::span<const int32_t> ticks) {
  settings.wanted_player_props = first_pass::resolve_wanted_prop_names(wanted_props).value();
  // Relies on the resolved names standing at the same indexes as the names they came from.
  for (size_t i = 0; i < wanted_props.size(); ++i) {
    settings.real_name_to_user_name[settings.wanted_player_props[i]] = wanted_props[i];
  }
  settings.wanted_ticks.assign(ticks.begin(), ticks.end());
  settings.parse_entities = true;
  settings.option_6 = true;
  settings.second_pass_mode = SecondPassMode::ParallelWhenSafe;
}

ReplayResult<ReplayWriteResult> write_replay_from_parse(const ParseOutput& output, const std::string& output_path,
                                                        std::span<const int32_t> ticks,
                                                        std::span<const int32_t> round_numbers) {
  // These are views into output, which the caller keeps alive until the write returns.
  const ReplayParseColumns columns = replay_columns_of(output);
  return write_replay_parquet(output_path, columns.tick, columns.columns, ticks, round_numbers);
}

Result<ParseOutput> parse_into_replay_file(ParseSettings& settings, std::span<const uint8_t> data,
                                           FirstPassCache* cache, const std::string& output_path,
                                           std::span<const int32_t> ticks, std::span<const int32_t> round_numbers,
                                           std::optional<ReplayResult<ReplayWriteResult>>& written) {
  // A value left from an earlier call would be taken for a writer failure after the parse.
  written.reset();
  const ParseSettings request = settings;  // the row channels change the settings they are given
  // The writer's columns go to threads of their own: the parse's workers are busy parsing
  // while the rows are written, and one thread would write slower than they parse.
  ThreadPool column_pool(kColumnThreads);
  // The callback refers to column_pool, so the pool is declared first and destroyed last. It turns
  // the pool's half-open ranges into one task call per index.
  ReplayFileWriter writer(output_path, ticks, round_numbers,
                          [&](size_t count, const std::function<void(size_t)>& task) {
                            column_pool.parallel_for(count, 1, [&](size_t begin, size_t end) {
                              for (size_t i = begin; i < end; ++i) task(i);
                            });
                          });
  bool whole_output = false;
  // Returning false stops the parse for either of two reasons, told apart afterwards: an error
  // from the writer fills written, while a plain false from add sets whole_output.
  const RowPieceSink sink = [&](std::span<const first_pass::PropInfo> descriptors, second_pass::PropColumns rows) {
    // The views point into rows, which belongs to this call and is gone once the sink returns.
    const ReplayParseColumns piece = replay_columns_of(descriptors, rows);
    ReplayResult<bool> taken = writer.add(piece.tick, piece.columns);
    if (!taken) {
      written.emplace(std::move(taken).error());
      return false;
    }
    whole_output = !*taken;
    return *taken;
  };
  Result<ParseOutput> streamed = run_row_channels(settings, data, cache, sink);
  if (written) return ParseOutput{};  // the writer failed; the parse stopped for it
  if (!whole_output) {
    // On a parse error the file is not finished and written stays empty.
    if (!streamed.has_value()) return streamed;
    written.emplace(writer.finish());
    return streamed;
  }
  // The second run needs the request as the caller made it, not as the first run left it.
  settings = request;
  Result<ParseOutput> output = run_row_channels(settings, data, cache);
  if (!output.has_value()) return output;
  written.emplace(write_replay_from_parse(*output, output_path, ticks, round_numbers));
  // Cleared only after the write, which reads these columns in place.
  output->prop_columns.clear();
  return output;
}

}  // namespace kestrix::replay
