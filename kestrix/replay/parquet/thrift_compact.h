// Thrift compact protocol, the encoding of the footer and the page headers: field headers
// with id deltas, zigzag varints (the repository's one varint codec), binaries, lists and
// nested structs. Reads never allocate; malformed input sets a sticky error.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tessel/proto/wire/wire_reader.h"
#include "tessel/proto/wire/wire_writer.h"

namespace kestrix::replay::parquet {

enum class ThriftType : uint8_t {
  Stop = 0,
  BoolTrue = 1,  // as a field type: a boolean field holding true; as a list element: any boolean
  BoolFalse = 2,
  Byte = 3,
  I16 = 4,
  I32 = 5,
  I64 = 6,
  Double = 7,
  Binary = 8,
  List = 9,
  Set = 10,
  Map = 11,
  Struct = 12,
};

// Struct nesting accepted; the footer nests 5 deep, the cap keeps hostile input off the stack.
inline constexpr int kMaxThriftDepth = 32;

class ThriftCompactReader {
 public:
  explicit ThriftCompactReader(std::span<const uint8_t> bytes) : wire_(bytes) {}

  bool ok() const { return error_ == nullptr && wire_.ok(); }
  // Why reading stopped; empty while ok().
  std::string error_text() const;
  size_t offset() const { return wire_.offset(); }

  // Struct framing: begin_struct before the first next_field of a struct, end_struct after
  // next_field returned false (the stop byte, or an error).
  void begin_struct();
  void end_struct();
  bool next_field(int16_t& id, ThriftType& type);

  bool read_bool(ThriftType field_type) { return field_type == ThriftType::BoolTrue; }
  bool read_list_bool() { return wire_.read_byte() == 1; }
  int8_t read_i8() { return static_cast<int8_t>(wire_.read_byte()); }
  int16_t read_i16();
  int32_t read_i32();
  int64_t read_i64();
  double read_double();
  std::string_view read_binary();
  // A list or set header: the element type and count. The count is checked against the bytes
  // left (every element takes at least one byte), so callers may reserve for it.
  uint32_t read_list_header(ThriftType& element);
  // Skips one value of `type`, nested containers included.
  void skip(ThriftType type);

  void fail(const char* reason) {
    if (error_ == nullptr) error_ = reason;
  }

 private:
  void skip_element(ThriftType type);
  void skip_value(ThriftType type);

  tessel::proto::wire::WireReader wire_;
  std::array<int16_t, kMaxThriftDepth> last_id_{};
  int depth_ = 0;
  int skip_depth_ = 0;
  const char* error_ = nullptr;
};

class ThriftCompactWriter {
 public:
  explicit ThriftCompactWriter(std::vector<uint8_t>& out) : wire_(out) {}

  void begin_struct();
  void end_struct();  // writes the stop byte

  void field_header(int16_t id, ThriftType type);
  void field_bool(int16_t id, bool value) { field_header(id, value ? ThriftType::BoolTrue : ThriftType::BoolFalse); }
  void field_i32(int16_t id, int32_t value) {
    field_header(id, ThriftType::I32);
    write_i32(value);
  }
  void field_i64(int16_t id, int64_t value) {
    field_header(id, ThriftType::I64);
    write_i64(value);
  }
  void field_binary(int16_t id, std::string_view value) {
    field_header(id, ThriftType::Binary);
    write_binary(value);
  }
  void field_list(int16_t id, ThriftType element, uint32_t count) {
    field_header(id, ThriftType::List);
    list_header(element, count);
  }
  // Header of a nested struct field followed by begin_struct.
  void field_struct(int16_t id) {
    field_header(id, ThriftType::Struct);
    begin_struct();
  }

  void list_header(ThriftType element, uint32_t count);
  void write_byte(uint8_t value) { wire_.write_raw(std::span<const uint8_t>(&value, 1)); }
  void write_i32(int32_t value);
  void write_i64(int64_t value);
  void write_binary(std::string_view value) { wire_.write_length_delimited(value); }

 private:
  tessel::proto::wire::WireWriter wire_;
  std::vector<int16_t> last_id_;
};

}  // namespace kestrix::replay::parquet
