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
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kestrix/replay/parquet/file_reader.h"
#include "kestrix/replay/parquet/parquet_result.h"
#include "kestrix/replay/replay_stream_primitives.h"

namespace kestrix::replay {

// Storage whose growth leaves the new elements unset: the gatherer sets every field of every
// row it adds, so zeroing them first would be wasted.
template <typename T>
struct UnsetOnGrow : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetOnGrow<U>;
  };
  UnsetOnGrow() = default;
  template <typename U>
  UnsetOnGrow(const UnsetOnGrow<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

template <typename T>
using ReplayStreamColumn = std::vector<T, UnsetOnGrow<T>>;

// The kept rows in file order: each row's frame (its position in the sample ticks) and one
// array per stream column.
struct ReplayStreamRows {
  ReplayStreamColumn<uint32_t> frame;
  ReplayStreamColumn<uint64_t> steamid;
  ReplayStreamColumn<uint32_t> name_id;
  ReplayStreamColumn<int8_t> team_num;
  ReplayStreamColumn<uint8_t> flags;
  ReplayStreamColumn<uint16_t> health, armor;
  ReplayStreamColumn<int32_t> balance, equipment_value;
  ReplayStreamColumn<float> x, y, z, yaw, flash_duration;
  ReplayStreamColumn<uint32_t> inventory_id, active_weapon_id, active_weapon_name_id, player_color_id;

  size_t size() const { return frame.size(); }
  void reserve(size_t n);
  // Appends n rows whose fields are unset until the caller sets them.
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
