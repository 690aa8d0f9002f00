// Byte-level variable-length integers (unsigned LEB128) of frame headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessel::stream {

// Appends the LEB128 bytes of value (taken as 64 bits, so a 32-bit value takes at most 5).
void write_var_u32_to_buf(std::vector<uint8_t>& buf, uint64_t value);
std::vector<uint8_t> write_var_u32_to_vec(uint64_t value);
void write_var_u64_to_buf(std::vector<uint8_t>& buf, uint64_t value);
std::vector<uint8_t> write_var_u64_to_vec(uint64_t value);

// Writes the LEB128 bytes into out[0..10) and returns their count (allocation-free form).
inline size_t encode_var_u64(uint64_t value, uint8_t* out) {
  size_t n = 0;
  do {
    uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out[n++] = byte;
  } while (value != 0);
  return n;
}

}  // namespace tessel::stream
