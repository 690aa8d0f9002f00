/*
 * Replays a binary journal of smoke changes into a list of frames, each pointing at its run of
 * cells in one shared array. The decoder walks length-prefixed records and hands each payload to a
 * replay object, which keeps a voxel grid and a block map between records. A snapshot replaces
 * that state and a delta edits the blocks, so records must be applied in journal order. Each
 * resulting frame merges both grids, fills enclosed space and keeps just the ends of every
 * occupied column.
 */
#include "kestrix/replay/smoke_journal/smoke_journal_decoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "kestrix/replay/smoke_journal/voxel_grid.h"

namespace kestrix::replay {
namespace {

constexpr uint8_t kKindDelta = 2;
constexpr uint8_t kKindSnapshot = 3;
constexpr size_t kBlockEntrySize = 10;  // key u16, mask u64
constexpr size_t kVoxelEntrySize = 8;   // x, y, z, present flag, 4 unread bytes

// Assembled byte by byte, so neither alignment nor the host's byte order matters: bytes 34 12 give
// 0x1234.
uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint64_t read_u64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Block map: a mask per 16-bit key, a later entry replacing an earlier one. Keys address
// blocks by their low 9 bits, so the 128 keys of one block OR their masks together. The
// map keeps the grid of its blocks up to date as entries change; keys of 512 and above are
// rare, so their masks get storage only once one appears.
class BlockMap {
 public:
  void clear() {
    low_.fill(0);
    std::fill(high_.begin(), high_.end(), 0);
    combined_.fill(0);
    grid_.clear();
  }
  void put(uint16_t key, uint64_t mask) {
    // Key 515 and key 3 both land on block 3, since 515 & 511 is 3.
    const uint16_t block = key & (kBlocks - 1);
    if (key < kBlocks) {
      low_[key] = mask;
    } else {
      if (high_.empty()) high_.assign(size_t{1} << 16, 0);
      high_[key] = mask;
    }
    // Rebuilt from every alias instead of OR-ing the new mask in, because replacing an entry can
    // also remove bits that no other key of the block holds.
    uint64_t all = low_[block];
    if (!high_.empty()) {
      for (size_t alias = block + kBlocks; alias < high_.size(); alias += kBlocks) all |= high_[alias];
    }
    // An unchanged union leaves the grid as it is, so the grid update is skipped.
    if (all == combined_[block]) return;
    combined_[block] = all;
    grid_.set_block(block, all);
  }
  const VoxelGrid& grid() const { return grid_; }

 private:
  static constexpr uint16_t kBlocks = 512;
  std::array<uint64_t, kBlocks> low_{};
  std::vector<uint64_t> high_;  // indexed by the whole key
  std::array<uint64_t, kBlocks> combined_{};
  VoxelGrid grid_;
};

// State carried from record to record. It writes into the caller's result through a reference, so
// that result must outlive it.
class JournalReplay {
 public:
  explicit JournalReplay(SmokeJournalDecode& out) : out_(out) {}

  void apply(uint16_t seq, std::span<const uint8_t> payload) {
    // Byte 0 is the phase and byte 1 the kind. Shorter payloads and other kinds are skipped
    // without an error.
    if (payload.size() < 2) return;
    const uint8_t phase = payload[0];
    if (payload[1] == kKindSnapshot) {
      apply_snapshot(seq, phase, payload);
    } else if (payload[1] == kKindDelta) {
      apply_delta(seq, phase, payload);
    }
  }

 private:
  void apply_snapshot(uint16_t seq, uint8_t phase, std::span<const uint8_t> p) {
    const size_t n = p.size();
    if (n < 3) return;
    const size_t k = p[2];
    // The 5 is the 3 leading bytes plus the 2-byte block count, so k = 2 needs at least 21 bytes.
    // Checked before the voxels are cleared, so a payload failing here changes nothing.
    if (kVoxelEntrySize * k + 5 > n) return;
    voxels_.clear();
    for (size_t i = 0; i < k; ++i) {
      const uint8_t* entry = p.data() + 3 + kVoxelEntrySize * i;
      // Coordinates beyond the grid are kept out of it; they could never be drawn.
      if (entry[3] != 0 && entry[0] < kGridSide && entry[1] < kGridSide && entry[2] < kGridSide) {
        voxels_.set(entry[0], entry[1], entry[2]);
      }
    }
    const size_t blocks_at = 3 + kVoxelEntrySize * k;
    const size_t c = read_u16(p.data() + blocks_at);
    if (blocks_at + 2 + kBlockEntrySize * c > n) return;  // voxel set stays replaced, no frame
    // A snapshot's blocks start from an empty map, whereas a delta's are put over the existing
    // entries.
    blocks_.clear();
    put_blocks(p.data() + blocks_at + 2, c);
    produce_frame(seq, phase);
  }

  void apply_delta(uint16_t seq, uint8_t phase, std::span<const uint8_t> p) {
    // Deltas mean nothing without a base, so they are ignored until a snapshot has produced a
    // frame.
    if (p.size() < 4 || !frame_produced_) return;
    const size_t c = read_u16(p.data() + 2);
    if (kBlockEntrySize * c + 4 > p.size()) return;
    put_blocks(p.data() + 4, c);
    // A delta with no entries adds no frame; one whose entries change nothing still does.
    if (c != 0) produce_frame(seq, phase);
  }

  void put_blocks(const uint8_t* entries, size_t count) {
    for (size_t j = 0; j < count; ++j) {
      const uint8_t* entry = entries + kBlockEntrySize * j;
      blocks_.put(read_u16(entry), read_u64(entry + 2));
    }
  }

  void produce_frame(uint16_t seq, uint8_t phase) {
    // A copy, so that blocks merged for this frame do not stay in the voxel set when a later delta
    // clears them.
    VoxelGrid grid = voxels_;
    grid.add(blocks_.grid());
    fill_enclosed(grid.occupied(), solid_);

    SmokeFrame frame{seq, phase, 0, static_cast<uint32_t>(out_.cells.size()), 0};
    for (int x = 0; x < kGridSide; ++x) {
      for (int y = 0; y < kGridSide; ++y) {
        // One bit per z. A column of 0x58 has bits 3, 4 and 6 set: it adds 3 to the voxel count
        // but writes cells only at z 3 and 6. Empty columns must be skipped, as they have no
        // lowest or highest bit.
        const uint32_t column = solid_[column_index(x, y)];
        if (column == 0) continue;
        frame.voxel_count += static_cast<uint32_t>(std::popcount(column));
        const int low = std::countr_zero(column);
        const int high = kGridSide - 1 - std::countl_zero(column);
        const auto gx = static_cast<uint8_t>(x), gy = static_cast<uint8_t>(y);
        out_.cells.push_back({gx, gy, static_cast<uint8_t>(low)});
        // A column with a single voxel gets one cell, not two equal ones.
        if (high != low) out_.cells.push_back({gx, gy, static_cast<uint8_t>(high)});
      }
    }
    frame.cell_count = static_cast<uint32_t>(out_.cells.size()) - frame.first_cell;
    out_.frames.push_back(frame);
    frame_produced_ = true;
  }

  SmokeJournalDecode& out_;
  VoxelGrid voxels_;
  BlockMap blocks_;
  ColumnWords solid_;
  bool frame_produced_ = false;
};

}  // namespace

double smoke_world_position(int index, double detonation) {
  // nearbyint rounds to nearest with ties to even under the default rounding mode.
  return std::nearbyint(((index - 15.5) * kSmokeCellSize + detonation) * 2.0) / 2.0;
}

SmokeJournalDecode decode_smoke_voxel_journal(std::span<const uint8_t> data, uint64_t declared_size,
                                              const std::array<double, 3>& detonation,
                                              std::optional<uint32_t> max_seq) {
  SmokeJournalDecode out;
  // The declared size may exceed the bytes present, so the smaller of the two bounds every read.
  const uint64_t limit = std::min<uint64_t>(declared_size, data.size());
  const uint32_t seq_cap = max_seq ? std::min<uint32_t>(*max_seq, 0xFFFF) : 0xFFFF;
  for (int axis = 0; axis < 3; ++axis) {
    for (int i = 0; i < kGridSide; ++i) out.world[axis][i] = smoke_world_position(i, detonation[axis]);
  }
  JournalReplay replay(out);
  uint64_t cursor = 0;
  // One to three bytes left at the end cannot hold a header and are ignored.
  while (cursor + 4 <= limit) {
    const uint16_t seq = read_u16(data.data() + cursor);
    const uint16_t n = read_u16(data.data() + cursor + 2);
    // With a limit of 20, a record at 10 with n = 7 would end at 21 and fails. Frames already
    // decoded are dropped, but the world coordinates stay filled.
    if (cursor + 4 + n > limit) {
      out.frames.clear();
      out.cells.clear();
      out.error = "smoke voxel record at offset " + std::to_string(cursor) + " overruns declared size " +
                  std::to_string(limit);
      return out;
    }
    const std::span<const uint8_t> payload = data.subspan(cursor + 4, n);
    cursor += 4 + n;
    // The cursor has already moved on, so a record above the cap is passed over without touching
    // the state, and later records with lower numbers still apply.
    if (seq > seq_cap) continue;
    replay.apply(seq, payload);
  }
  return out;
}

}  // namespace kestrix::replay
