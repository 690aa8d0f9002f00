// Writer appending protocol-buffer wire values to a caller's growing byte buffer.
// The buffer keeps its capacity between messages, so steady-state encoding does not allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "tessel/proto/wire/wire_format.h"

namespace tessel::proto::wire {

class WireWriter {
 public:
  explicit WireWriter(std::vector<uint8_t>& out) : out_(out) {}

  std::vector<uint8_t>& buffer() { return out_; }
  size_t size() const { return out_.size(); }

  void write_varint(uint64_t v) {
    size_t at = out_.size();
    out_.resize(at + kMaxVarintBytes);
    out_.resize(at + encode_varint(v, out_.data() + at));
  }
  void write_tag(uint32_t number, WireType type) { write_varint(make_tag(number, type)); }

  void write_fixed32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    out_.insert(out_.end(), b, b + 4);
  }
  void write_fixed64(uint64_t v) {
    write_fixed32(static_cast<uint32_t>(v));
    write_fixed32(static_cast<uint32_t>(v >> 32));
  }

  void write_raw(std::span<const uint8_t> bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
  void write_raw(std::string_view bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    out_.insert(out_.end(), p, p + bytes.size());
  }
  void write_length_delimited(std::string_view bytes) {
    write_varint(bytes.size());
    write_raw(bytes);
  }

  // Length prefixes of nested messages: reserve room for the largest prefix, write the
  // body, then fill in the prefix and close the gap (one move of the body per message).
  size_t begin_length_prefix() {
    size_t at = out_.size();
    out_.resize(at + kPrefixRoom);
    return at;
  }
  void end_length_prefix(size_t at);

 private:
  // Five varint bytes hold any length below 2^35, far beyond any message we meet.
  static constexpr size_t kPrefixRoom = 5;

  std::vector<uint8_t>& out_;
};

}  // namespace tessel::proto::wire
