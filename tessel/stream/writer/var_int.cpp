/*
 * Appends LEB128 integers to byte vectors; the other three writers all funnel into
 * write_var_u64_to_buf, which encodes on the stack and inserts once.
 */
#include "tessel/stream/writer/var_int.h"

namespace tessel::stream {

void write_var_u64_to_buf(std::vector<uint8_t>& buf, uint64_t value) {
  // Ten bytes hold the longest encoding: ceil(64 / 7) = 10.
  uint8_t bytes[10];
  const size_t n = encode_var_u64(value, bytes);
  buf.insert(buf.end(), bytes, bytes + n);
}

void write_var_u32_to_buf(std::vector<uint8_t>& buf, uint64_t value) { write_var_u64_to_buf(buf, value); }

std::vector<uint8_t> write_var_u32_to_vec(uint64_t value) {
  std::vector<uint8_t> out;
  out.reserve(10);
  write_var_u32_to_buf(out, value);
  return out;
}

std::vector<uint8_t> write_var_u64_to_vec(uint64_t value) {
  std::vector<uint8_t> out;
  out.reserve(10);
  write_var_u64_to_buf(out, value);
  return out;
}

}  // namespace tessel::stream
