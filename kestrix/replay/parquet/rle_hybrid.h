// The run-length / bit-packed hybrid that stores definition levels, dictionary indices and
// RLE booleans: runs of one repeated value, and runs of 8-value groups packed with
// `bit_width` bits each, least significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>


namespace kestrix::replay::parquet {

inline constexpr int kMaxHybridBitWidth = 32;

// Pull decoder over one encoded section. Malformed input (a run header past the data, a
// repeated value cut short, a bit width above 32) makes decode() return fewer values and
// sets ok() false; running out of runs returns fewer values with ok() still true.
class RleHybridDecoder {
 public:
  RleHybridDecoder() = default;
  RleHybridDecoder(std::span<const uint8_t> data, int bit_width);

  // Decodes up to out.size() values into out; returns how many it decoded.
  size_t decode(std::span<uint32_t> out);
  // Consumes up to n values when the next ones are a repeated run of `value`; returns how
  // many (0 when they are not, or at the end).
  size_t skip_run_of(uint32_t value, size_t n);
  bool ok() const { return ok_; }

 private:
  bool next_run();
  void unpack(uint32_t* out, size_t n);
  uint32_t packed_value(uint64_t bit) const;

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  int bit_width_ = 0;
  bool ok_ = true;
  // Current run: `left` values, either all `repeated` or packed in `packed_` from bit
  // `packed_bit_` on.
  uint64_t left_ = 0;
  bool is_packed_ = false;
  uint32_t repeated_ = 0;
  std::span<const uint8_t> packed_;
  uint64_t packed_bit_ = 0;
};

// Appends the hybrid encoding of `values` (each below 2^bit_width) to `out`.
void rle_hybrid_encode(std::span<const uint32_t> values, int bit_width, std::vector<uint8_t>& out);

// Bits needed for values up to max_value (0 for 0).
inline int bit_width_for(uint64_t max_value) {
  int bits = 0;
  while (max_value != 0) {
    ++bits;
    max_value >>= 1;
  }
  return bits;
}

}  // namespace kestrix::replay::parquet
