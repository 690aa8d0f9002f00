// Bit writer appending to a caller's byte buffer, least significant bit first: the exact
// inverse of SliceReader. Used for entity deltas, string-table entries and packet message lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tessel/error.h"

namespace tessel::stream {

// The writer borrows `target` for its whole life and appends to its end. After every
// operation all complete bytes are in the buffer and at most 7 bits are pending; finish()
// (also run by the destructor) appends the pending bits as one zero-padded byte. Read the
// buffer after finish(). Only write_bits_as_bytes can fail.
class BitstreamWriter {
 public:
  explicit BitstreamWriter(std::vector<uint8_t>& target)
      : target_(&target), start_size_(target.size()) {}
  ~BitstreamWriter() { finish(); }
  BitstreamWriter(const BitstreamWriter&) = delete;
  BitstreamWriter& operator=(const BitstreamWriter&) = delete;

  void write_bit(bool bit) { write_bits(bit ? 1u : 0u, 1); }
  // Low `count` (0..64) bits of value, lowest first.
  void write_bits(uint64_t value, uint32_t count) {
    if (count > 56) [[unlikely]] {
      write_bits(value & 0xFFFFFFFFu, 32);
      value >>= 32;
      count -= 32;
    }
    pending_ |= (value & low_mask(count)) << pending_count_;
    pending_count_ += count;
    if (pending_count_ >= 8) flush_whole_bytes();
  }
  // Each byte as 8 bits; appended directly when the writer is byte-aligned.
  void write_bytes(std::span<const uint8_t> bytes);
  void write_var_u32(uint32_t value) { write_var_u64(value); }
  void write_var_u64(uint64_t value) {
    do {
      uint64_t byte = value & 0x7F;
      value >>= 7;
      if (value != 0) byte |= 0x80;
      write_bits(byte, 8);
    } while (value != 0);
  }
  void write_ubit_var(uint32_t value);
  void write_ubit_var_fp(uint32_t value);
  // First bit_count bits of `bytes` (LSB first). Fewer than ceil(bit_count/8) bytes: nothing
  // is written and the result is IoError "not enough source bytes for requested bit count".
  Status write_bits_as_bytes(std::span<const uint8_t> bytes, uint32_t bit_count);
  // One normal component in 12 bits: sign, 11-bit magnitude of v*2047 truncated.
  void write_normal(float value);
  // World coordinate with 1/32 resolution; integer parts above 16384 are clamped to 16384.
  void write_coordinate(float value);
  // Appends the 1..7 pending bits, if any, as one zero-padded byte.
  void finish();

  // Bits written since the writer was created (pending bits included).
  uint64_t bit_count() const { return (target_->size() - start_size_) * 8 + pending_count_; }
  bool is_byte_aligned() const { return pending_count_ == 0; }

 private:
  static uint64_t low_mask(uint32_t n) { return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }
  void flush_whole_bytes();

  std::vector<uint8_t>* target_;
  size_t start_size_;
  uint64_t pending_ = 0;       // oldest pending bit in bit 0
  uint32_t pending_count_ = 0;  // 0..7 between operations
};

}  // namespace tessel::stream
