#include "kestrix/replay/replay_parse_columns.h"

#include "kestrix/parser/first_pass/prop_controller.h"
#include "kestrix/parser/first_pass/prop_names.h"

namespace kestrix::replay {

using second_pass::ColumnKind;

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
  if (v == second_pass::kBoolMissing) return std::nullopt;
  return v == second_pass::kBoolTrue;
}

std::optional<uint64_t> ParseColumnSource::u64_at(size_t row) const { return column_.get<ColumnKind::U64>()[row]; }
std::optional<float> ParseColumnSource::f32_at(size_t row) const { return column_.get<ColumnKind::F32>()[row]; }
std::optional<int32_t> ParseColumnSource::i32_at(size_t row) const { return column_.get<ColumnKind::I32>()[row]; }

std::optional<std::string_view> ParseColumnSource::string_at(size_t row) const {
  const std::optional<std::string>& v = column_.get<ColumnKind::String>()[row];
  if (!v) return std::nullopt;
  return std::string_view(*v);
}

uint32_t ParseColumnSource::shared_id_at(size_t row) const {
  return column_.get<ColumnKind::SharedString>().rows()[row];
}
size_t ParseColumnSource::dictionary_size() const { return column_.get<ColumnKind::SharedString>().value_count(); }
std::string_view ParseColumnSource::dictionary_text(uint32_t id) const {
  return column_.get<ColumnKind::SharedString>().text(id);
}

size_t ParseColumnSource::string_list_size(size_t row) const {
  const auto& lists = column_.get<ColumnKind::StringVec>();
  return row < lists.size() ? lists[row].size() : 0;
}
std::string_view ParseColumnSource::string_list_item(size_t row, size_t item) const {
  return column_.get<ColumnKind::StringVec>()[row][item];
}

ReplayParseColumns replay_columns_of(const ParseOutput& output) {
  ReplayParseColumns out;
  auto source_of = [&](uint32_t prop_id) -> const ReplayColumnSource* {
    const auto it = output.prop_columns.find(prop_id);
    if (it == output.prop_columns.end() || !it->second.has_column()) return nullptr;
    return &out.sources.emplace_back(*it->second.column());
  };
  out.tick = source_of(first_pass::kTickPropId);
  const auto& infos = output.prop_controller.prop_infos();
  out.columns.reserve(infos.size());
  for (const first_pass::PropInfo& info : infos) {
    if (info.prop_id == first_pass::kTickPropId && out.tick != nullptr) {
      out.columns.push_back({info.prop_friendly_name, out.tick});
    } else if (const ReplayColumnSource* source = source_of(info.prop_id)) {
      out.columns.push_back({info.prop_friendly_name, source});
    }
  }
  return out;
}

void set_replay_parse_request(ParseSettings& settings, const std::vector<std::string>& wanted_props,
                              std::span<const int32_t> ticks) {
  settings.wanted_player_props = first_pass::resolve_wanted_prop_names(wanted_props).value();
  for (size_t i = 0; i < wanted_props.size(); ++i) {
    settings.real_name_to_user_name[settings.wanted_player_props[i]] = wanted_props[i];
  }
  settings.wanted_ticks.assign(ticks.begin(), ticks.end());
  settings.parse_entities = true;
  settings.option_6 = true;
  settings.second_pass_mode = 2;
}

ReplayResult<ReplayWriteResult> write_replay_from_parse(const ParseOutput& output, const std::string& output_path,
                                                        std::span<const int32_t> ticks,
                                                        std::span<const int32_t> round_numbers) {
  const ReplayParseColumns columns = replay_columns_of(output);
  return write_replay_parquet(output_path, columns.tick, columns.columns, ticks, round_numbers);
}

}  // namespace kestrix::replay
