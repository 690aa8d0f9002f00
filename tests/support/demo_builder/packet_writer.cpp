/*
 * Packs messages back to back into one bit stream, and hands the buffer over when the packet is
 * complete.
 */
#include "tests/support/demo_builder/packet_writer.h"

namespace vantora::testing {

void PacketWriter::add(uint32_t type, std::span<const uint8_t> payload) {
  writer_->write_ubit_var(type);
  writer_->write_var_u32(static_cast<uint32_t>(payload.size()));
  writer_->write_bytes(payload);
  ++count_;
}

std::vector<uint8_t> PacketWriter::take() {
  writer_.reset();  // finishes the last byte
  std::vector<uint8_t> out = std::move(bytes_);
  // A moved-from vector has unspecified contents, so it is emptied before the new writer binds to
  // it.
  bytes_.clear();
  writer_.emplace(bytes_);
  count_ = 0;
  return out;
}

}  // namespace vantora::testing
