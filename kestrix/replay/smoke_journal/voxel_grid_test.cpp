#include "kestrix/replay/smoke_journal/voxel_grid.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "kestrix/replay/smoke_journal/smoke_journal_decoder.h"

namespace kestrix::replay {
namespace {

TEST(MortonMapping, CodeBitsInterleaveXYZ) {
  struct Case {
    uint32_t code;
    VoxelCoord expected;
  } cases[] = {
      {0, {0, 0, 0}},          {1, {1, 0, 0}},          {2, {0, 1, 0}},         {4, {0, 0, 1}},
      {8, {2, 0, 0}},          {7, {1, 1, 1}},          {64, {4, 0, 0}},        {128, {0, 4, 0}},
      {256, {0, 0, 4}},        {0x1000, {16, 0, 0}},    {0x4000, {0, 0, 16}},   {0x7FFF, {31, 31, 31}},
      {0b101'010'100, {4, 2, 1 | 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const VoxelCoord got = morton_to_voxel(c.code);
    EXPECT_EQ(got.x, c.expected.x);
    EXPECT_EQ(got.y, c.expected.y);
    EXPECT_EQ(got.z, c.expected.z);
  }
}

TEST(VoxelGrid, BlockKeyAddressesOneFourCubedBlock) {
  VoxelGrid grid;
  grid.set_block(0x1FF, 1);
  grid.set_block(0x1FF, ~uint64_t{0});  // the last block: 28..31 on every axis
  int count = 0;
  for (int x = 0; x < kGridSide; ++x) {
    for (int y = 0; y < kGridSide; ++y) {
      const uint32_t word = grid.occupied()[column_index(x, y)];
      count += std::popcount(word);
      EXPECT_EQ(word, (x >= 28 && y >= 28) ? 0xF0000000u : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(count, 64);

  grid.set_block(0x1FF, 0b110);  // replaces the block: two voxels left, x 29 and y 29
  EXPECT_EQ(grid.occupied()[column_index(29, 28)], 0x10000000u);
  EXPECT_EQ(grid.occupied()[column_index(28, 29)], 0x10000000u);
  EXPECT_EQ(grid.occupied()[column_index(28, 28)], 0u);

  VoxelGrid high_bits, low_bits;
  high_bits.set_block(0xFE00 | 0x0A5, 0x8000'0000'0000'0001);
  low_bits.set_block(0x0A5, 0x8000'0000'0000'0001);
  EXPECT_EQ(high_bits.occupied(), low_bits.occupied());
  // Morton 0x0A5 << 6 puts the block at x 4, y 16, z 12; mask bits 0 and 63 are its corners.
  EXPECT_EQ(low_bits.occupied()[column_index(4, 16)], 1u << 12);
  EXPECT_EQ(low_bits.occupied()[column_index(7, 19)], 1u << 15);
}

// Voxel-by-voxel flood from the surface: the slow, obvious form of the cavity fill.
ColumnWords reference_fill(const ColumnWords& occupied) {
  auto is_occupied = [&](int x, int y, int z) { return (occupied[column_index(x, y)] >> z) & 1; };
  std::vector<bool> outside(kGridColumns * kGridSide, false);
  std::vector<int> stack;
  auto visit = [&](int x, int y, int z) {
    if (x < 0 || y < 0 || z < 0 || x >= kGridSide || y >= kGridSide || z >= kGridSide) return;
    const int id = (x * kGridSide + y) * kGridSide + z;
    if (outside[id] || is_occupied(x, y, z)) return;
    outside[id] = true;
    stack.push_back(id);
  };
  for (int x = 0; x < kGridSide; ++x)
    for (int y = 0; y < kGridSide; ++y)
      for (int z = 0; z < kGridSide; ++z)
        if (x == 0 || y == 0 || z == 0 || x == 31 || y == 31 || z == 31) visit(x, y, z);
  while (!stack.empty()) {
    const int id = stack.back();
    stack.pop_back();
    const int z = id % kGridSide, y = (id / kGridSide) % kGridSide, x = id / (kGridSide * kGridSide);
    visit(x - 1, y, z), visit(x + 1, y, z), visit(x, y - 1, z), visit(x, y + 1, z), visit(x, y, z - 1),
        visit(x, y, z + 1);
  }
  ColumnWords solid{};
  for (int c = 0; c < kGridColumns; ++c)
    for (int z = 0; z < kGridSide; ++z)
      if (!outside[c * kGridSide + z]) solid[c] |= 1u << z;
  return solid;
}

TEST(CavityFill, MatchesVoxelFloodOnRandomClouds) {
  std::mt19937 rng(7);
  // Densities around the percolation threshold give winding cavities and long tunnels.
  for (double density : {0.05, 0.3, 0.55, 0.7, 0.85}) {
    for (int round = 0; round < 4; ++round) {
      ColumnWords occupied{};
      std::bernoulli_distribution voxel(density);
      for (uint32_t& word : occupied)
        for (int z = 0; z < kGridSide; ++z)
          if (voxel(rng)) word |= 1u << z;
      ColumnWords solid;
      fill_enclosed(occupied, solid);
      SCOPED_TRACE(density);
      EXPECT_EQ(solid, reference_fill(occupied));
    }
  }
}

TEST(CavityFill, SpiralTunnelToSurfaceKeepsInteriorOpen) {
  // A solid block 4..27 with a tunnel that turns along every axis before it reaches the
  // surface: the tunnel and the chamber it leads to stay outside.
  ColumnWords occupied{};
  for (int x = 4; x < 28; ++x)
    for (int y = 4; y < 28; ++y) occupied[column_index(x, y)] = 0x0FFFFFF0u;
  auto carve = [&](int x, int y, int z) { occupied[column_index(x, y)] &= ~(1u << z); };
  for (int x = 10; x < 14; ++x)  // chamber
    for (int y = 10; y < 14; ++y)
      for (int z = 10; z < 14; ++z) carve(x, y, z);
  for (int z = 14; z < 20; ++z) carve(12, 12, z);  // up along z
  for (int x = 12; x < 22; ++x) carve(x, 12, 19);  // along x
  for (int y = 12; y >= 0; --y) carve(21, y, 19);  // along y out through the y = 4 face
  ColumnWords solid;
  fill_enclosed(occupied, solid);
  EXPECT_EQ(solid, occupied);

  occupied[column_index(21, 4)] |= 1u << 19;  // plug the exit: everything carved is enclosed
  fill_enclosed(occupied, solid);
  for (int x = 4; x < 28; ++x)
    for (int y = 4; y < 28; ++y) EXPECT_EQ(solid[column_index(x, y)], 0x0FFFFFF0u) << x << "," << y;
}

TEST(WorldPosition, HalfUnitsTiesToEven) {
  struct Case {
    int index;
    double detonation;
    double expected;
  } cases[] = {
      {0, 0.0, -186.0},     {31, 0.0, 186.0},     {15, 0.0, -6.0},      {16, 0.0, 6.0},
      {15, 0.25, -6.0},     // -5.75: twice is -11.5, even neighbour -12
      {15, 0.75, -5.0},     // -5.25: twice is -10.5, even neighbour -10
      {16, 0.25, 6.0},      // 6.25: twice is 12.5 -> 12
      {16, 0.75, 7.0},      // 6.75: twice is 13.5 -> 14
      {16, 0.1, 6.0},       {16, 0.3, 6.5},       {0, 1000.5, 814.5},   {31, -2000.125, -1814.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " " << c.detonation);
    EXPECT_EQ(smoke_world_position(c.index, c.detonation), c.expected);
  }
}

}  // namespace
}  // namespace kestrix::replay
