// A replay file from a parse: the request that parses every wanted prop per player at the
// requested ticks, and the parse output's columns as the replay writer reads them (each
// ColumnValues behind the writer's column interface, in the output's column-descriptor order
// under the names the caller asked for, plus the tick column).
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrix/parser/parse_demo.h"
#include "kestrix/parser/parse_settings.h"
#include "kestrix/parser/second_pass/values/columns.h"
#include "kestrix/replay/replay_column_source.h"
#include "kestrix/replay/replay_parquet_writer.h"

namespace kestrix::replay {

// One parse column, read in place.
class ParseColumnSource final : public ReplayColumnSource {
 public:
  explicit ParseColumnSource(const second_pass::ColumnValues& column) : column_(column) {}

  ReplayColumnKind kind() const override;
  size_t size() const override { return column_.size(); }
  std::string debug_text() const override { return column_.debug_text(); }

  std::optional<uint32_t> u32_at(size_t row) const override;
  std::optional<bool> bool_at(size_t row) const override;
  std::optional<uint64_t> u64_at(size_t row) const override;
  std::optional<float> f32_at(size_t row) const override;
  std::optional<int32_t> i32_at(size_t row) const override;
  std::optional<std::string_view> string_at(size_t row) const override;
  uint32_t shared_id_at(size_t row) const override;
  size_t dictionary_size() const override;
  std::string_view dictionary_text(uint32_t id) const override;
  size_t string_list_size(size_t row) const override;
  std::string_view string_list_item(size_t row, size_t item) const override;

 private:
  const second_pass::ColumnValues& column_;
};

// Views into one parse output; valid while the output lives.
struct ReplayParseColumns {
  std::deque<ParseColumnSource> sources;    // stable addresses for the pointers below
  const ReplayColumnSource* tick = nullptr;  // prop id 100000013 with data, else null
  std::vector<ReplayOutputColumn> columns;   // descriptors whose column holds data, in order
};

ReplayParseColumns replay_columns_of(const ParseOutput& output);
// The same over rows and the output's column descriptors: one entry per descriptor, with a
// null column where `rows` holds no data for it (a piece of the rows, ReplayFileWriter).
ReplayParseColumns replay_columns_of(std::span<const first_pass::PropInfo> descriptors,
                                     const second_pass::PropColumns& rows);

// Sets the replay request on `settings` (which carries the lookup table): the resolved names as
// player props, each mapped back to the caller's spelling (a later duplicate wins), the ticks
// as the tick filter, entities and the sixth option on, automatic segment mode.
void set_replay_parse_request(ParseSettings& settings, const std::vector<std::string>& wanted_props,
                              std::span<const int32_t> ticks);

// The steps after the parse: the output's columns as one row group per round.
ReplayResult<ReplayWriteResult> write_replay_from_parse(const ParseOutput& output, const std::string& output_path,
                                                        std::span<const int32_t> ticks,
                                                        std::span<const int32_t> round_numbers);

// The parse of the replay request in `settings` (set_replay_parse_request) with the file
// written while it runs: the rows go to a ReplayFileWriter as the segments finish, so a
// round's rows are held only until the next round begins. Rows that cannot be written as
// they come make the demo be parsed again and its whole output written in one piece. Returns
// the parse's error, else an output without per-row columns, with the writer's result (or
// error) in `written`.
Result<ParseOutput> parse_into_replay_file(ParseSettings& settings, std::span<const uint8_t> data,
                                           FirstPassCache* cache, const std::string& output_path,
                                           std::span<const int32_t> ticks, std::span<const int32_t> round_numbers,
                                           std::optional<ReplayResult<ReplayWriteResult>>& written);

}  // namespace kestrix::replay
