// Test-only builder of smoke voxel journals from a logical description: snapshot, delta and
// raw records, with helpers for the usual shapes (single voxels, columns, hollow cubes).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace kestrix::replay::testing {

struct Voxel {
  uint8_t x, y, z;
  uint8_t present = 1;
};

struct Block {
  uint16_t key;
  uint64_t mask;
};

// Voxels of the shell of the cube [lo, lo + side) on every axis, optionally with the
// centre voxel of its x = lo face left out (which opens the interior).
inline std::vector<Voxel> cube_shell(uint8_t lo, uint8_t side, bool open_face = false) {
  std::vector<Voxel> out;
  const int hi = lo + side - 1;
  const int mid = lo + side / 2;
  for (int x = lo; x <= hi; ++x) {
    for (int y = lo; y <= hi; ++y) {
      for (int z = lo; z <= hi; ++z) {
        const bool shell = x == lo || x == hi || y == lo || y == hi || z == lo || z == hi;
        if (!shell || (open_face && x == lo && y == mid && z == mid)) continue;
        out.push_back({static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(z)});
      }
    }
  }
  return out;
}

inline std::vector<Voxel> column(uint8_t x, uint8_t y) {
  std::vector<Voxel> out;
  for (uint8_t z = 0; z < 32; ++z) out.push_back({x, y, z});
  return out;
}

class JournalBuilder {
 public:
  JournalBuilder& record(uint16_t seq, std::span<const uint8_t> payload) {
    u16(seq);
    u16(static_cast<uint16_t>(payload.size()));
    bytes_.insert(bytes_.end(), payload.begin(), payload.end());
    return *this;
  }
  JournalBuilder& record(uint16_t seq, std::initializer_list<uint8_t> payload) {
    return record(seq, std::span<const uint8_t>(payload.begin(), payload.size()));
  }
  // Snapshot record; `cut_blocks` drops that many bytes off the end of the block part.
  JournalBuilder& snapshot(uint16_t seq, uint8_t phase, const std::vector<Voxel>& voxels,
                           const std::vector<Block>& blocks, size_t cut_blocks = 0) {
    std::vector<uint8_t> p = {phase, 3, static_cast<uint8_t>(voxels.size())};
    for (const Voxel& v : voxels) p.insert(p.end(), {v.x, v.y, v.z, v.present, 0xAA, 0xBB, 0xCC, 0xDD});
    append_blocks(p, blocks);
    p.resize(p.size() - cut_blocks);
    return record(seq, p);
  }
  JournalBuilder& delta(uint16_t seq, uint8_t phase, const std::vector<Block>& blocks) {
    std::vector<uint8_t> p = {phase, 2};
    append_blocks(p, blocks);
    return record(seq, p);
  }
  JournalBuilder& raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }

 private:
  static void append_blocks(std::vector<uint8_t>& p, const std::vector<Block>& blocks) {
    p.push_back(static_cast<uint8_t>(blocks.size()));
    p.push_back(static_cast<uint8_t>(blocks.size() >> 8));
    for (const Block& b : blocks) {
      p.push_back(static_cast<uint8_t>(b.key));
      p.push_back(static_cast<uint8_t>(b.key >> 8));
      for (int i = 0; i < 8; ++i) p.push_back(static_cast<uint8_t>(b.mask >> (8 * i)));
    }
  }
  void u16(uint16_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace kestrix::replay::testing
