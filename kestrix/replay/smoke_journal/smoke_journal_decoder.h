// Replays a smoke grenade's cumulative voxel journal and reports, for every record that
// changes the cloud's geometry, its solid volume and the outline points of its columns in
// world coordinates around the detonation point. Pure C++; the module wraps it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrix::replay {

// Edge of one voxel in world units; every frame reports it as its cell size.
inline constexpr double kSmokeCellSize = 12.0;

// One outline point as grid indexes; SmokeJournalDecode::point gives its world form.
struct SmokeCell {
  uint8_t x, y, z;
};

// An outline point as the frames report it: world x, y, z and the constant weight 1.0.
using SmokePoint = std::array<double, 4>;

// One geometry change. Its points are `cell_count` entries of SmokeJournalDecode::cells
// starting at `first_cell`.
struct SmokeFrame {
  uint16_t seq;
  uint8_t phase;
  uint32_t voxel_count;
  uint32_t first_cell;
  uint32_t cell_count;
};

struct SmokeJournalDecode {
  std::vector<SmokeFrame> frames;  // in record order
  std::vector<SmokeCell> cells;    // every frame's points, frame after frame
  std::string error;               // empty on success; on failure frames and cells are empty
  std::array<std::array<double, 32>, 3> world{};  // world coordinate per axis and grid index

  bool ok() const { return error.empty(); }
  std::span<const SmokeCell> cells_of(const SmokeFrame& frame) const {
    return std::span<const SmokeCell>(cells).subspan(frame.first_cell, frame.cell_count);
  }
  SmokePoint point(const SmokeCell& cell) const { return {world[0][cell.x], world[1][cell.y], world[2][cell.z], 1.0}; }
};

// Decodes the first min(declared_size, data.size()) bytes of `data`. `max_seq`, when
// given, skips records whose seq is above it (values above 65535 skip nothing). The only
// failure is a record running past that limit: "smoke voxel record at offset <cursor>
// overruns declared size <limit>". Malformed records inside the limit are skipped.
// Needs no shared state: any number of calls may run at once.
SmokeJournalDecode decode_smoke_voxel_journal(std::span<const uint8_t> data, uint64_t declared_size,
                                              const std::array<double, 3>& detonation,
                                              std::optional<uint32_t> max_seq);

// World coordinate of grid index `index` on an axis whose detonation coordinate is
// `detonation`: (index - 15.5) * 12 + detonation, rounded to a multiple of 0.5 (ties even).
double smoke_world_position(int index, double detonation);

}  // namespace kestrix::replay
