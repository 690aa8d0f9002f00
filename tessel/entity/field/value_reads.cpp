/*
 * Turns a counted byte block into text once its count fits the bits left.
 */
#include "tessel/entity/field/value_reads.h"

#include <string_view>

#include "tessel/text/utf8.h"

namespace tessel::entity {

bool read_block_text(stream::SliceReader& r, std::string& out, uint32_t& count) {
  count = r.read_var_u32();
  // Dividing the bits left, rather than multiplying the count, keeps a huge count from
  // overflowing.
  if (count > r.bits_remaining() / 8) return false;
  const std::vector<uint8_t> bytes = r.read_bytes(count);
  out = text::utf8_lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return true;
}

}  // namespace tessel::entity
