// The 32 x 32 x 32 voxel grid of one smoke cloud: one 32-bit word per (x, y) column with
// bit z set for an occupied voxel, the 4 x 4 x 4 blocks addressed by Morton keys, the fill
// of enclosed cavities and the column outline that the frames report.
#pragma once

#include <array>
#include <cstdint>

namespace kestrix::replay {

inline constexpr int kGridSide = 32;
inline constexpr int kGridColumns = kGridSide * kGridSide;

// Column index of (x, y); x is the outer loop of every walk over the grid.
constexpr int column_index(int x, int y) { return x * kGridSide + y; }

using ColumnWords = std::array<uint32_t, kGridColumns>;

// Coordinates of the voxel with the given 15-bit Morton code: x from bits 0, 3, 6, 9, 12,
// y from bits 1, 4, 7, 10, 13 and z from bits 2, 5, 8, 11, 14, lowest bit first.
struct VoxelCoord {
  uint8_t x, y, z;
};
constexpr VoxelCoord morton_to_voxel(uint32_t code) {
  uint8_t coord[3] = {0, 0, 0};
  for (int bit = 0; bit < 15; ++bit) {
    if ((code >> bit) & 1) coord[bit % 3] |= static_cast<uint8_t>(1u << (bit / 3));
  }
  return {coord[0], coord[1], coord[2]};
}

class VoxelGrid {
 public:
  void clear() { occupied_.fill(0); }
  // Occupies (x, y, z); all three must be below 32.
  void set(int x, int y, int z) { occupied_[column_index(x, y)] |= uint32_t{1} << z; }
  // Makes the 64 voxels of block `key` (bits above 8 ignored) those whose bit is set in
  // `mask`: set bits occupy, clear bits empty.
  void set_block(uint16_t key, uint64_t mask);
  // ORs another grid's occupied voxels into this one.
  void add(const VoxelGrid& other);

  const ColumnWords& occupied() const { return occupied_; }

 private:
  ColumnWords occupied_{};
};

// Solid voxels of `occupied`: every voxel that no face-connected path of empty voxels joins
// to the grid's surface, i.e. the occupied voxels plus the cavities they enclose.
void fill_enclosed(const ColumnWords& occupied, ColumnWords& solid);

}  // namespace kestrix::replay
