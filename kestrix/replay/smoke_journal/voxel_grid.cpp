#include "kestrix/replay/smoke_journal/voxel_grid.h"

#include <bit>
#include <cstddef>

namespace kestrix::replay {
namespace {

// Mask bit of local voxel (x, y, 0) of a block: x and y take the bit index's bits 0/3 and
// 1/4; the column's four z voxels then sit at that bit plus 0, 4, 32 and 36.
constexpr std::array<uint8_t, 16> make_column_bases() {
  std::array<uint8_t, 16> out{};
  for (uint32_t b = 0; b < 64; ++b) {
    const VoxelCoord local = morton_to_voxel(b);
    if (local.z == 0) out[local.x * 4 + local.y] = static_cast<uint8_t>(b);
  }
  return out;
}
constexpr std::array<uint8_t, 16> kColumnBases = make_column_bases();

// Every bit of `empty` joined to a bit of `seeds` through consecutive bits of `empty`, in
// both directions along the column (a shift-and-mask prefix fill, five steps per side).
uint32_t spread_in_column(uint32_t seeds, uint32_t empty) {
  if (empty == ~uint32_t{0}) return seeds != 0 ? empty : 0;  // the common all-empty column
  uint32_t up = seeds, up_pass = empty;
  uint32_t down = seeds, down_pass = empty;
  for (int step = 1; step < kGridSide; step <<= 1) {
    up |= up_pass & (up << step);
    up_pass &= up_pass << step;
    down |= down_pass & (down >> step);
    down_pass &= down_pass >> step;
  }
  return (up | down) & empty;
}

bool on_side(int x, int y) { return x == 0 || x == kGridSide - 1 || y == 0 || y == kGridSide - 1; }

}  // namespace

void VoxelGrid::set_block(uint16_t key, uint64_t mask) {
  // The key supplies Morton bits 6 to 14, i.e. the block's origin in steps of 4.
  const VoxelCoord origin = morton_to_voxel(static_cast<uint32_t>(key & 0x1FF) << 6);
  for (int lx = 0; lx < 4; ++lx) {
    for (int ly = 0; ly < 4; ++ly) {
      const uint64_t t = mask >> kColumnBases[lx * 4 + ly];
      const auto nibble = static_cast<uint32_t>((t & 1) | ((t >> 3) & 2) | ((t >> 30) & 4) | ((t >> 33) & 8));
      uint32_t& word = occupied_[column_index(origin.x + lx, origin.y + ly)];
      word = (word & ~(uint32_t{0xF} << origin.z)) | nibble << origin.z;
    }
  }
}

void VoxelGrid::add(const VoxelGrid& other) {
  for (int c = 0; c < kGridColumns; ++c) occupied_[c] |= other.occupied_[c];
}

void fill_enclosed(const ColumnWords& occupied, ColumnWords& solid) {
  constexpr uint32_t kTopAndBottom = 1u | (1u << (kGridSide - 1));
  ColumnWords& reached = solid;  // reached (outside) voxels first, inverted at the end
  std::array<uint16_t, kGridColumns> queue;
  std::array<bool, kGridColumns> queued{};
  std::size_t head = 0, count = 0;
  auto push = [&](int c) {
    if (queued[c]) return;
    queued[c] = true;
    queue[(head + count++) % kGridColumns] = static_cast<uint16_t>(c);
  };
  // Calls offer(n) for each neighbour n of column c inside the grid.
  auto for_each_neighbour = [](int c, auto&& offer) {
    const int x = c / kGridSide, y = c % kGridSide;
    if (x > 0) offer(c - kGridSide);
    if (x < kGridSide - 1) offer(c + kGridSide);
    if (y > 0) offer(c - 1);
    if (y < kGridSide - 1) offer(c + 1);
  };

  for (int x = 0; x < kGridSide; ++x) {
    for (int y = 0; y < kGridSide; ++y) {
      const int c = column_index(x, y);
      const uint32_t empty = ~occupied[c];
      reached[c] = on_side(x, y) ? empty : spread_in_column(empty & kTopAndBottom, empty);
    }
  }
  // Only columns that can hand a neighbour something new start the flood; in the open space
  // around a cloud every column is already wholly reached.
  for (int c = 0; c < kGridColumns; ++c) {
    if (reached[c] == 0) continue;
    bool offers = false;
    for_each_neighbour(c, [&](int n) { offers |= (reached[c] & ~occupied[n] & ~reached[n]) != 0; });
    if (offers) push(c);
  }

  while (count != 0) {
    const int c = queue[head];
    head = (head + 1) % kGridColumns;
    --count;
    queued[c] = false;
    for_each_neighbour(c, [&](int n) {
      const uint32_t empty = ~occupied[n];
      const uint32_t seeds = reached[c] & empty & ~reached[n];
      if (seeds == 0) return;
      reached[n] |= spread_in_column(seeds, empty);
      push(n);
    });
  }

  for (uint32_t& word : solid) word = ~word;
}

}  // namespace kestrix::replay
