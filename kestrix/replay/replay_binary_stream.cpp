#include "kestrix/replay/replay_binary_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "kestrix/replay/replay_metadata_json.h"
#include "kestrix/replay/replay_round_source.h"
#include "kestrix/replay/replay_stream_primitives.h"

namespace kestrix::replay {

namespace {

static_assert(std::endian::native == std::endian::little, "the stream's columns are the host's little-endian arrays");

void push_bytes(std::vector<uint8_t>& out, const void* bytes, size_t size) {
  const size_t at = out.size();
  out.resize(at + size);
  if (size != 0) std::memcpy(out.data() + at, bytes, size);
}

// One column: the rows' values in stream order, in one block (`order` empty: the rows are
// already in stream order).
template <typename T>
void push_column(std::vector<uint8_t>& out, const std::vector<T>& values, const std::vector<size_t>& order) {
  if (order.empty()) {  // copied as they are, without zeroing the room first
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    out.insert(out.end(), bytes, bytes + values.size() * sizeof(T));
    return;
  }
  const size_t at = out.size();
  out.resize(at + values.size() * sizeof(T));
  uint8_t* p = out.data() + at;
  for (size_t row : order) {
    std::memcpy(p, &values[row], sizeof(T));
    p += sizeof(T);
  }
}

}  // namespace

std::vector<uint8_t> lay_out_replay_stream(std::span<const int32_t> sample_ticks, const ReplayStreamRows& rows,
                                           std::string_view metadata) {
  const size_t frames = sample_ticks.size();
  const size_t count = rows.size();
  // offsets[f] = rows of the frames before f; the rows go to their frame in file order.
  std::vector<size_t> offsets(frames + 1, 0);
  for (uint32_t f : rows.frame) ++offsets[f + 1];
  for (size_t f = 0; f < frames; ++f) offsets[f + 1] += offsets[f];
  std::vector<size_t> order;
  if (!std::is_sorted(rows.frame.begin(), rows.frame.end())) {
    order.resize(count);
    std::vector<size_t> next(offsets.begin(), offsets.end() - 1);
    for (size_t r = 0; r < count; ++r) order[next[rows.frame[r]]++] = r;
  }

  std::vector<uint8_t> out;
  out.reserve(62 * count + 8 * frames + metadata.size() + 64);
  push_bytes(out, "CS2RPL01", 8);
  push_u16_le(out, 1);
  push_u16_le(out, 0);
  push_u32_le(out, static_cast<uint32_t>(metadata.size()));
  push_bytes(out, metadata.data(), metadata.size());
  pad_to_alignment(out, 4);
  push_bytes(out, sample_ticks.data(), frames * sizeof(int32_t));
  for (size_t offset : offsets) push_u32_le(out, static_cast<uint32_t>(offset));
  pad_to_alignment(out, 8);
  push_column(out, rows.steamid, order);
  push_column(out, rows.name_id, order);
  push_column(out, rows.team_num, order);
  push_column(out, rows.flags, order);
  pad_to_alignment(out, 2);
  push_column(out, rows.health, order);
  push_column(out, rows.armor, order);
  pad_to_alignment(out, 4);
  push_column(out, rows.balance, order);
  push_column(out, rows.equipment_value, order);
  push_column(out, rows.x, order);
  push_column(out, rows.y, order);
  push_column(out, rows.z, order);
  push_column(out, rows.yaw, order);
  push_column(out, rows.flash_duration, order);
  push_column(out, rows.inventory_id, order);
  push_column(out, rows.active_weapon_id, order);
  push_column(out, rows.active_weapon_name_id, order);
  push_column(out, rows.player_color_id, order);
  return out;
}

parquet::Result<std::vector<uint8_t>, std::string> build_replay_binary_stream(const std::string& parquet_path,
                                                                             uint64_t row_group,
                                                                             std::span<const int32_t> sample_ticks,
                                                                             std::string_view metadata_json) {
  if (sample_ticks.empty()) return std::string("sample_ticks must not be empty");
  ReplayResult<std::unique_ptr<ReplayRoundSource>> source =
      open_replay_round(parquet_path, row_group, ReplayErrorType::DemoParserException);
  if (!source) return std::move(source).error().message;
  parquet::Result<ReplayStreamGather, std::string> gathered = gather_replay_stream(*(*source)->group, sample_ticks);
  if (!gathered) return std::move(gathered).error();
  ReplayResult<std::string> metadata =
      build_replay_metadata(metadata_json, sample_ticks.size(), gathered->rows.size(), gathered->strings.texts());
  if (!metadata) return std::move(metadata).error().message;
  return lay_out_replay_stream(sample_ticks, gathered->rows, *metadata);
}

}  // namespace kestrix::replay
