// Fields a message table does not declare, kept as raw encoded bytes (tag included) so a
// decoded message re-encodes byte for byte. Chunks are views into the decoded input.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tessel::proto::wire {

struct UnknownChunk {
  std::span<const uint8_t> bytes;  // one or more whole encoded fields
  // Highest declared field number seen before this chunk (0: none). The encoder writes the
  // chunk back before the first declared field above it, i.e. where it was read.
  uint32_t after_number = 0;
};

struct UnknownFields {
  std::vector<UnknownChunk> chunks;

  bool empty() const { return chunks.empty(); }
  void clear() { chunks.clear(); }

  // Adds one field's bytes, merging with the previous chunk when they touch in the input.
  void add(std::span<const uint8_t> field, uint32_t after_number) {
    if (!chunks.empty()) {
      UnknownChunk& last = chunks.back();
      if (last.after_number == after_number && last.bytes.data() + last.bytes.size() == field.data()) {
        last.bytes = {last.bytes.data(), last.bytes.size() + field.size()};
        return;
      }
    }
    chunks.push_back({field, after_number});
  }
};

}  // namespace tessel::proto::wire
