/*
 * Checks the smoke journal decoder against a table of small byte streams and the exact frames or
 * error text each must give. cases() assembles the journals, mostly with JournalBuilder, and the
 * Cases test decodes each one separately, comparing frame heads, point counts and, where listed,
 * world coordinates. Records within one journal build on the same voxel set and block masks, so
 * their order decides the expected counts. A second test covers how consecutive frames index the
 * one shared cell array.
 */
#include "kestrix/replay/smoke_journal/smoke_journal_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kestrix/replay/smoke_journal/testing/smoke_journal_builder.h"

namespace kestrix::replay {
namespace {

using testing::Block;
using testing::JournalBuilder;
using testing::Voxel;

// `voxel_count` is the solid volume, enclosed cavities included, while `cell_count` counts outline
// points, so the two differ for most shapes. Leaving out `points` drops only the coordinate check;
// both counts are still compared.
struct ExpectedFrame {
  uint16_t seq;
  uint8_t phase;
  uint32_t voxel_count;
  size_t cell_count;
  std::vector<SmokePoint> points = {};  // checked when not empty
};

// The table fills this struct by position, so reordering fields or adding one in the middle shifts
// the meaning of existing rows. Rows that need a late field pass {} or std::nullopt for the ones
// before it.
struct Case {
  const char* name;
  std::vector<uint8_t> journal;
  // An explicit 0 is not the same as nullopt: 0 declares an empty journal even when bytes are
  // present.
  std::optional<uint64_t> declared_size;  // default: the journal's length
  std::vector<ExpectedFrame> frames;
  std::string error = {};
  std::optional<uint32_t> max_seq = std::nullopt;
  std::array<double, 3> detonation = {0.0, 0.0, 0.0};
};

constexpr uint64_t kAll = ~uint64_t{0};

std::vector<Case> cases() {
  const std::vector<Voxel> origin = {{0, 0, 0}};
  std::vector<Case> out;
  out.push_back({"declared size 0", JournalBuilder().snapshot(1, 0, origin, {}).bytes(), 0, {}});
  out.push_back({"shorter than a record head", {1, 0, 5}, std::nullopt, {}});
  out.push_back({"single voxel at the origin",
                 JournalBuilder().snapshot(1, 7, origin, {}).bytes(),
                 std::nullopt,
                 {{1, 7, 1, 1, {{-186.0, -186.0, -186.0, 1.0}}}}});
  // All 32 voxels collapse to two points, z 0 at (0 - 15.5) * 12 = -186 and z 31 at 186. A column
  // holding one voxel gives one point, not the same point twice.
  out.push_back({"full column gives its lowest and highest point",
                 JournalBuilder().snapshot(2, 0, testing::column(0, 0), {}).bytes(),
                 std::nullopt,
                 {{2, 0, 32, 2, {{-186.0, -186.0, -186.0, 1.0}, {-186.0, -186.0, 186.0, 1.0}}}}});
  // The voxels are given out of order to show that output order comes from the grid walk. The x
  // detonation of 0.75 also exercises rounding: index 15 gives -5.25, which becomes -5.0, and
  // index 16 gives 6.75, which becomes 7.0, both ties going to the even half-unit.
  out.push_back({"points follow the detonation point, columns x-major",
                 JournalBuilder().snapshot(3, 1, {{16, 1, 4}, {15, 2, 9}, {15, 2, 3}}, {}).bytes(),
                 std::nullopt,
                 {{3, 1, 3, 3,
                   {{-5.0, -162.0 + 100.0, -150.0 - 0.5, 1.0},  // x 15, y 2: z 3 then z 9
                    {-5.0, -162.0 + 100.0, -78.0 - 0.5, 1.0},
                    {7.0, -174.0 + 100.0, -138.0 - 0.5, 1.0}}}},
                 {},
                 std::nullopt,
                 {0.75, 100.0, -0.5}});
  // The snapshot is well formed, so it still yields a frame, with zero voxels and zero points.
  out.push_back({"voxel with a coordinate of 32 and absent voxels occupy nothing",
                 JournalBuilder().snapshot(4, 0, {{32, 0, 0}, {0, 40, 0}, {5, 5, 5, 0}}, {}).bytes(),
                 std::nullopt,
                 {{4, 0, 0, 0}}});
  // The shell has 98 voxels and the 3x3x3 cavity adds 27, giving 125. The 5x5 footprint has 25
  // columns with two points each, hence 50.
  out.push_back({"hollow cube reports its enclosed interior",
                 JournalBuilder().snapshot(5, 0, testing::cube_shell(10, 5), {}).bytes(),
                 std::nullopt,
                 {{5, 0, 125, 50}}});
  // One voxel less in the shell leaves 97, and the opened interior no longer counts. The column
  // with the hole still reports just its lowest and highest voxel, so the point count stays 50.
  out.push_back({"cube with a hole in one face reports only its shell",
                 JournalBuilder().snapshot(6, 0, testing::cube_shell(10, 5, true), {}).bytes(),
                 std::nullopt,
                 {{6, 0, 97, 50}}});
  // The 26 blocks hold 26 * 64 = 1664 voxels and the missing centre block adds 64 as a cavity,
  // giving 1728. The 12x12 footprint gives 144 columns of two points.
  out.push_back({"hollow cube of blocks: a 4x4x4 cavity inside 12x12x12",
                 [] {
                   std::vector<Block> blocks;
                   // Blocks 1..3 on every axis, all but the centre one (key of (2,2,2): x, y, z
                   // block bits interleave as key bits 0,3,6 / 1,4,7 / 2,5,8).
                   for (int bx = 1; bx <= 3; ++bx)
                     for (int by = 1; by <= 3; ++by)
                       for (int bz = 1; bz <= 3; ++bz) {
                         if (bx == 2 && by == 2 && bz == 2) continue;
                         uint16_t key = 0;
                         // For example, block (3,1,2) sets bits 0 and 3 for x, bit 1 for y and bit
                         // 5 for z, which makes key 43.
                         for (int bit = 0; bit < 3; ++bit)
                           key |= static_cast<uint16_t>(((bx >> bit) & 1) << (3 * bit) |
                                                        ((by >> bit) & 1) << (3 * bit + 1) |
                                                        ((bz >> bit) & 1) << (3 * bit + 2));
                         blocks.push_back({key, kAll});
                       }
                   return JournalBuilder().snapshot(7, 0, {}, blocks).bytes();
                 }(),
                 std::nullopt,
                 {{7, 0, 12 * 12 * 12, 288}}});
  // Both keys reduce to block 1, whose origin is x 4, and their masks pick x 4 and x 5. The frame
  // expects both voxels, so the second entry must not overwrite the first: entries with different
  // raw keys combine even when they land on the same block.
  out.push_back({"block key bits above 8 address the low block",
                 JournalBuilder().snapshot(8, 0, {}, {{0x200 | 1, 1}, {0x401, 2}}).bytes(),
                 std::nullopt,
                 {{8, 0, 2, 2, {{-138.0, -186.0, -186.0, 1.0}, {-126.0, -186.0, -186.0, 1.0}}}}});
  // The last delta's mask covers voxels x 0 and x 1 of block 0. The first coincides with the
  // snapshot's origin voxel and counts once, so the total is 2, not 3.
  out.push_back({"delta before any frame is ignored; empty delta makes no frame",
                 JournalBuilder()
                     .delta(1, 0, {{0, kAll}})
                     .snapshot(2, 0, origin, {})
                     .delta(3, 0, {})
                     .delta(4, 9, {{0, 0b11}})
                     .bytes(),
                 std::nullopt,
                 {{2, 0, 1, 1}, {4, 9, 2, 2}}});
  // Block 0 fills 16 columns of two points, and the lone voxel adds one more of each: 65 voxels,
  // 33 points. A zero mask empties its block but still makes a frame, as the last delta shows.
  out.push_back({"delta replaces a key's mask and keeps the voxel set",
                 JournalBuilder()
                     .snapshot(1, 0, {{31, 31, 31}}, {{0, kAll}})
                     .delta(2, 0, {{0, 1}, {1, 0}})
                     .delta(3, 0, {{0, 0}})
                     .bytes(),
                 std::nullopt,
                 {{1, 0, 65, 33}, {2, 0, 2, 2}, {3, 0, 1, 1}}});
  out.push_back({"a snapshot replaces both the voxel set and the block map",
                 JournalBuilder()
                     .snapshot(1, 0, {{20, 20, 20}}, {{0, kAll}})
                     .snapshot(2, 0, origin, {})
                     .bytes(),
                 std::nullopt,
                 {{1, 0, 65, 33}, {2, 0, 1, 1}}});
  // The closing delta only makes the state visible, since its zero mask adds nothing. Its 33
  // voxels are the new 32-voxel column plus the x 1 voxel of the first snapshot's block, so the
  // old block map survives and the cut-off block is not applied.
  out.push_back({"snapshot with its block part cut short replaces voxels without a frame",
                 JournalBuilder()
                     .snapshot(1, 0, origin, {{0, 0b10}})
                     .snapshot(2, 0, testing::column(5, 5), {{1, kAll}}, 3)
                     .delta(3, 0, {{2, 0}})
                     .bytes(),
                 std::nullopt,
                 {{1, 0, 2, 2}, {3, 0, 33, 3}}});
  // Each bad record carries a true payload length, which lets decoding step over it to the next
  // head. The trailing 3 bytes are too few for a 4-byte head and end the journal without an error.
  out.push_back({"malformed records inside the limit are skipped",
                 JournalBuilder()
                     .record(1, {})                       // no head
                     .record(2, {0})                      // n < 2
                     .record(3, {0, 3})                   // snapshot n < 3
                     .record(4, {0, 3, 1, 0, 0, 0, 1})    // voxel entries overrun the payload
                     .record(5, {0, 7, 0, 0, 0})          // unknown kind
                     .record(6, {0, 2, 1})                // delta n < 4
                     .snapshot(7, 0, origin, {})
                     .record(8, {0, 2, 1, 0, 0, 0})       // delta entries overrun the payload
                     .raw({9, 0, 0})                      // 3 trailing bytes
                     .bytes(),
                 std::nullopt,
                 {{7, 0, 1, 1}}});
  // Skipping must not stop the walk, because a lower seq can follow a higher one. Had record 11
  // been applied, the delta would give 33 voxels instead of the 2 built on record 10.
  out.push_back({"max_seq skips later records without touching state",
                 JournalBuilder()
                     .snapshot(10, 0, origin, {})
                     .snapshot(11, 0, testing::column(1, 1), {})
                     .delta(9, 0, {{0, 0b10}})
                     .bytes(),
                 std::nullopt,
                 {{10, 0, 1, 1}, {9, 0, 2, 2}},
                 {},
                 10});
  out.push_back({"max_seq above 65535 skips nothing",
                 JournalBuilder().snapshot(65535, 0, origin, {}).bytes(),
                 std::nullopt,
                 {{65535, 0, 1, 1}},
                 {},
                 70000});
  // The first record takes 4 head bytes and 13 payload bytes, so the second starts at 17. It
  // claims 50 payload bytes, and the limit reported is the 23 bytes present, not the declared
  // 1000.
  out.push_back({"record running past the data reports the data's length",
                 JournalBuilder().snapshot(1, 0, origin, {}).raw({2, 0, 50, 0, 0, 3}).bytes(),
                 1000,
                 {},
                 "smoke voxel record at offset 17 overruns declared size 23"});
  out.push_back({"declared size inside a record is an overrun, earlier frames are dropped",
                 JournalBuilder().snapshot(1, 0, origin, {}).snapshot(2, 0, origin, {}).bytes(),
                 30,
                 {},
                 "smoke voxel record at offset 17 overruns declared size 30"});
  // The second head would need bytes 17 to 20, but the limit is 20, so it is cut off. That ends
  // decoding normally and keeps the first frame, unlike a complete head whose payload does not
  // fit.
  out.push_back({"declared size cutting a record head ends the journal",
                 JournalBuilder().snapshot(1, 0, origin, {}).snapshot(2, 0, origin, {}).bytes(),
                 20,
                 {{1, 0, 1, 1}}});
  return out;
}

TEST(SmokeJournalDecoder, Cases) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const SmokeJournalDecode got = decode_smoke_voxel_journal(
        c.journal, c.declared_size.value_or(c.journal.size()), c.detonation, c.max_seq);
    EXPECT_EQ(got.error, c.error);
    // This has to be an ASSERT, as the loop below indexes both lists by the same i. A mismatch
    // ends the whole test, so later cases do not run.
    ASSERT_EQ(got.frames.size(), c.frames.size());
    if (!c.error.empty()) {
      EXPECT_TRUE(got.cells.empty());
    }
    for (size_t i = 0; i < c.frames.size(); ++i) {
      const SmokeFrame& f = got.frames[i];
      const ExpectedFrame& e = c.frames[i];
      SCOPED_TRACE(i);
      EXPECT_EQ(f.seq, e.seq);
      EXPECT_EQ(f.phase, e.phase);
      EXPECT_EQ(f.voxel_count, e.voxel_count);
      EXPECT_EQ(f.cell_count, e.cell_count);
      if (!e.points.empty()) {
        std::vector<SmokePoint> points;
        for (const SmokeCell& cell : got.cells_of(f)) points.push_back(got.point(cell));
        // Exact comparison of doubles works here because the coordinates are rounded to multiples
        // of 0.5, which binary floating point holds exactly.
        EXPECT_EQ(points, e.points);
      }
    }
  }
}

// Each frame carries its full outline, not just what changed: the first has the column's 2 points,
// the second those 2 plus the origin voxel, so it starts at 2 and the array ends at 5.
TEST(SmokeJournalDecoder, FramesShareOneCellArrayInOrder) {
  const auto journal = JournalBuilder()
                           .snapshot(1, 0, testing::column(3, 4), {})
                           .delta(2, 0, {{0, 1}})
                           .bytes();
  const SmokeJournalDecode got = decode_smoke_voxel_journal(journal, journal.size(), {0, 0, 0}, std::nullopt);
  ASSERT_TRUE(got.ok());
  ASSERT_EQ(got.frames.size(), 2u);
  EXPECT_EQ(got.frames[0].first_cell, 0u);
  EXPECT_EQ(got.frames[1].first_cell, 2u);
  EXPECT_EQ(got.cells.size(), 5u);
  // Second frame: the origin voxel's column (x 0) comes before the x 3 column.
  EXPECT_EQ(got.point(got.cells_of(got.frames[1])[0]), (SmokePoint{-186.0, -186.0, -186.0, 1.0}));
  // Grid cell (3, 4, 0) maps to (3 - 15.5) * 12 = -150, (4 - 15.5) * 12 = -138 and -186.
  EXPECT_EQ(got.point(got.cells_of(got.frames[1])[1]), (SmokePoint{-150.0, -138.0, -186.0, 1.0}));
}

}  // namespace
}  // namespace kestrix::replay
