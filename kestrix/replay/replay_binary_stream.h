// The binary replay stream "CS2RPL01" of one round: the players at each sample tick as
// little-endian column arrays behind a JSON metadata block, for the interface to view in
// place. Touches no interpreter object: the module calls it with the interpreter lock
// released and raises the failure text once it holds the lock again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/replay_stream_rows.h"

namespace kestrix::replay {

// One player row of the stream, as a reader of the stream sees it; the stream holds these
// fields column by column.
struct ReplayPlayerRow {
  uint64_t steamid = 0;
  uint32_t name_id = 0;
  int32_t balance = 0;
  int32_t equipment_value = 0;
  float x = 0, y = 0, z = 0, yaw = 0, flash_duration = 0;
  uint32_t inventory_id = 0;
  uint32_t active_weapon_id = 0;
  uint32_t active_weapon_name_id = 0;
  uint32_t player_color_id = 0;
  uint16_t health = 0;
  uint16_t armor = 0;
  int8_t team_num = 0;
  uint8_t flags = 0;

  bool operator==(const ReplayPlayerRow&) const = default;
};

// Stream bytes, or the failure text ("sample_ticks must not be empty", the open, metadata,
// range, row and JSON texts).
parquet::Result<std::vector<uint8_t>, std::string> build_replay_binary_stream(const std::string& parquet_path,
                                                                             uint64_t row_group,
                                                                             std::span<const int32_t> sample_ticks,
                                                                             std::string_view metadata_json);

// The stream's layout from the gathered rows (grouped by frame, in file order within a frame)
// and the finished metadata text.
std::vector<uint8_t> lay_out_replay_stream(std::span<const int32_t> sample_ticks, const ReplayStreamRows& rows,
                                           std::string_view metadata);

}  // namespace kestrix::replay
