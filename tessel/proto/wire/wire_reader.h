// Reader over one encoded message: varints, fixed values and length-delimited views.
// Reads return a value and, on malformed input, set a sticky error checked once per field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "tessel/proto/wire/wire_format.h"

namespace tessel::proto::wire {

enum class ReadError : uint8_t {
  None,
  Truncated,      // the input ends inside a value
  InvalidVarint,  // more than 10 bytes, or a 10th byte above 1
};

const char* read_error_text(ReadError error);

class WireReader {
 public:
  explicit WireReader(std::span<const uint8_t> bytes)
      : begin_(bytes.data()), pos_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool at_end() const { return pos_ >= end_; }
  bool ok() const { return error_ == ReadError::None; }
  ReadError error() const { return error_; }
  const uint8_t* position() const { return pos_; }
  size_t offset() const { return static_cast<size_t>(pos_ - begin_); }
  size_t remaining() const { return static_cast<size_t>(end_ - pos_); }

  uint64_t read_varint() {
    // Fast path: a one-byte varint, by far the most common (tags, small counts).
    if (pos_ < end_ && *pos_ < 0x80) return *pos_++;
    return read_varint_slow();
  }

  // One raw byte (the compact-protocol headers of other formats are single bytes).
  uint8_t read_byte() {
    if (pos_ >= end_) return fail(ReadError::Truncated), 0;
    return *pos_++;
  }

  uint32_t read_fixed32() {
    if (remaining() < 4) return fail(ReadError::Truncated), 0;
    uint32_t v = static_cast<uint32_t>(pos_[0]) | static_cast<uint32_t>(pos_[1]) << 8 |
                 static_cast<uint32_t>(pos_[2]) << 16 | static_cast<uint32_t>(pos_[3]) << 24;
    pos_ += 4;
    return v;
  }

  uint64_t read_fixed64() {
    uint64_t lo = read_fixed32();
    uint64_t hi = read_fixed32();
    return lo | hi << 32;
  }

  // A length prefix and the bytes it covers, as a view into the input.
  std::span<const uint8_t> read_length_delimited() {
    uint64_t len = read_varint();
    if (!ok()) return {};
    if (len > remaining()) return fail(ReadError::Truncated), std::span<const uint8_t>{};
    std::span<const uint8_t> out(pos_, static_cast<size_t>(len));
    pos_ += len;
    return out;
  }

  // Steps over `count` bytes; needs that many remaining.
  void skip_bytes(size_t count) { pos_ += count; }

  // Skips one value of the given wire type; groups and markers are handled by the caller first.
  void skip(WireType type);

  void fail(ReadError error) {
    if (error_ == ReadError::None) error_ = error;
    pos_ = end_;
  }

 private:
  uint64_t read_varint_slow();

  const uint8_t* begin_;
  const uint8_t* pos_;
  const uint8_t* end_;
  ReadError error_ = ReadError::None;
};

inline std::string_view as_chars(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tessel::proto::wire
