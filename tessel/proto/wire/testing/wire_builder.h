// Test-only builder of encoded messages from a logical description (field number plus
// value), with raw escapes for malformed input such as over-long varints.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "tessel/proto/wire/wire_format.h"

namespace tessel::proto::wire::testing {

// Calls append to one buffer in the order written; nothing is sorted or checked, so a test decides
// the field order itself. The methods return a reference, so initialising a named builder from a
// chain copies the bytes out of the temporary.
class WireBuilder {
 public:
  WireBuilder& raw(std::initializer_list<uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes);
    return *this;
  }
  WireBuilder& varint(uint64_t v) {
    uint8_t b[kMaxVarintBytes];
    bytes_.insert(bytes_.end(), b, b + encode_varint(v, b));
    return *this;
  }
  WireBuilder& key(uint32_t number, WireType type) { return varint(make_tag(number, type)); }
  WireBuilder& uint(uint32_t number, uint64_t v) { return key(number, WireType::Varint).varint(v); }
  WireBuilder& fixed32(uint32_t number, uint32_t v) {
    key(number, WireType::Fixed32);
    // Shifting puts the lowest byte first whatever the host's byte order: 0x01020304 is written as
    // 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  WireBuilder& fixed64(uint32_t number, uint64_t v) {
    key(number, WireType::Fixed64);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  WireBuilder& floating(uint32_t number, float f) {
    uint32_t v;
    // Copies the bit pattern without converting the number: 1.0f becomes 0x3F800000.
    std::memcpy(&v, &f, 4);
    return fixed32(number, v);
  }
  WireBuilder& bytes(uint32_t number, std::string_view s) {
    key(number, WireType::LengthDelimited).varint(s.size());
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  // The nested builder is already complete, so its size is known when the length is written, and
  // its bytes are copied.
  WireBuilder& message(uint32_t number, const WireBuilder& sub) {
    key(number, WireType::LengthDelimited).varint(sub.bytes_.size());
    bytes_.insert(bytes_.end(), sub.bytes_.begin(), sub.bytes_.end());
    return *this;
  }
  WireBuilder& append(const WireBuilder& other) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return *this;
  }

  const std::vector<uint8_t>& data() const { return bytes_; }
  // The view is good only until the builder is appended to or destroyed.
  std::span<const uint8_t> span() const { return bytes_; }
  operator std::span<const uint8_t>() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace tessel::proto::wire::testing
