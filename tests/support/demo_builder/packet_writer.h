// The inner-message stream of a packet: per message a ubitvar type, a var-u32 size and the
// payload bytes, one after the other with no alignment (messages after the first start mid-byte).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace vantora::testing {

class PacketWriter {
 public:
  PacketWriter() { writer_.emplace(bytes_); }
  PacketWriter(const PacketWriter&) = delete;
  PacketWriter& operator=(const PacketWriter&) = delete;

  void add(uint32_t type, std::span<const uint8_t> payload);
  template <class M>
  void add_message(uint32_t type, const M& message) {
    scratch_.clear();
    tessel::proto::encode(message, scratch_);
    add(type, scratch_);
  }
  bool empty() const { return count_ == 0; }
  size_t count() const { return count_; }
  // The finished stream; the writer starts over empty.
  std::vector<uint8_t> take();

 private:
  std::vector<uint8_t> bytes_;
  std::optional<tessel::stream::BitstreamWriter> writer_;
  std::vector<uint8_t> scratch_;
  size_t count_ = 0;
};

}  // namespace vantora::testing
