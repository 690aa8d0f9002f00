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

// A round's stream once its rows are gathered and its metadata is written: its exact size,
// and the laying out of its bytes into a buffer of that size, one pass per column, so a
// caller can lay it out straight into the buffer it hands on.
class ReplayStream {
 public:
  // The rows grouped by frame (in file order within a frame) behind the header, metadata,
  // ticks and offsets.
  ReplayStream(std::span<const int32_t> sample_ticks, ReplayStreamRows rows, std::string_view metadata);

  size_t size() const;
  // `out` holds exactly size() bytes; every byte of it is written.
  void lay_out(std::span<uint8_t> out) const;
  std::vector<uint8_t> bytes() const;

 private:
  std::vector<uint8_t> head_;  // up to the first per-row column
  ReplayStreamRows rows_;
  std::vector<size_t> order_;  // rows in stream order; empty when that is file order
};

// The stream, or the failure text ("sample_ticks must not be empty", the open, metadata,
// range, row and JSON texts).
parquet::Result<ReplayStream, std::string> gather_replay_binary_stream(const std::string& parquet_path,
                                                                      uint64_t row_group,
                                                                      std::span<const int32_t> sample_ticks,
                                                                      std::string_view metadata_json);

// The same, laid out.
parquet::Result<std::vector<uint8_t>, std::string> build_replay_binary_stream(const std::string& parquet_path,
                                                                             uint64_t row_group,
                                                                             std::span<const int32_t> sample_ticks,
                                                                             std::string_view metadata_json);

}  // namespace kestrix::replay
