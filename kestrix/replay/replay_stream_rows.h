// The rows of the binary replay stream gathered from one row group: the columns whose names
// the stream knows, their values converted into the stream's fields, the rows kept at the
// sample ticks (team 2 or 3 and a usable tick) and the string table, filled row by row and
// within a row in the file's column order, from the rows it drops as well. Only the columns
// the stream reads are decoded, a batch of rows at a time into typed arrays; nothing is
// allocated per row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrix/replay/parquet/file_reader.h"
#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/replay_stream_primitives.h"

namespace kestrix::replay {

// The kept rows in file order: each row's frame (its position in the sample ticks) and one
// array per stream column.
struct ReplayStreamRows {
  std::vector<uint32_t> frame;
  std::vector<uint64_t> steamid;
  std::vector<uint32_t> name_id;
  std::vector<int8_t> team_num;
  std::vector<uint8_t> flags;
  std::vector<uint16_t> health, armor;
  std::vector<int32_t> balance, equipment_value;
  std::vector<float> x, y, z, yaw, flash_duration;
  std::vector<uint32_t> inventory_id, active_weapon_id, active_weapon_name_id, player_color_id;

  size_t size() const { return frame.size(); }
  void reserve(size_t n);
  // Appends n rows with every field 0.
  void grow(size_t n);
};

struct ReplayStreamGather {
  ReplayStreamRows rows;
  ReplayStringTable strings;
};

// Reads every row of the row group. Fails with "open replay row iterator failed: " (a column
// that cannot be read) or "read replay row failed: " (a malformed page, a column ending
// early) and the cause.
parquet::Result<ReplayStreamGather, std::string> gather_replay_stream(const parquet::RowGroupReader& group,
                                                                      std::span<const int32_t> sample_ticks);

}  // namespace kestrix::replay
