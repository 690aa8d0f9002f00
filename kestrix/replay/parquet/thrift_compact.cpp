/*
 * Reads and writes Thrift's compact protocol on top of a varint wire reader and writer. Field ids
 * are stored as differences from the previous id in the same struct, so both sides keep a stack of
 * last ids that begin_struct pushes and end_struct pops. A caller of the reader loops over
 * next_field between those two calls, and reads or skips each value before asking for the next.
 * Reading reports failure through the reader's state and still returns a value, so ok() has to be
 * checked before results are relied on.
 */
#include "kestrix/replay/parquet/thrift_compact.h"

#include <bit>
#include <cstring>

#include "tessel/proto/wire/wire_format.h"

namespace kestrix::replay::parquet {

namespace wire = tessel::proto::wire;

// error_ wins over an error of the wire layer; with neither, the text is empty.
std::string ThriftCompactReader::error_text() const {
  if (error_ != nullptr) return error_;
  if (!wire_.ok()) return std::string("thrift data: ") + wire::read_error_text(wire_.error());
  return {};
}

// Ids start again from 0 in each struct. At the limit nothing is pushed, which keeps last_id_
// within its bounds.
void ThriftCompactReader::begin_struct() {
  if (depth_ >= kMaxThriftDepth) {
    fail("thrift data nests too deep");
    return;
  }
  last_id_[depth_++] = 0;
}

void ThriftCompactReader::end_struct() {
  if (depth_ > 0) --depth_;
}

// The high half of the header byte is the id difference and the low half the type: after id 0,
// 0x15 means id 1 with type 5. False is returned both at the stop byte and on failure, so a caller
// tells them apart with ok().
bool ThriftCompactReader::next_field(int16_t& id, ThriftType& type) {
  if (!ok() || depth_ == 0) return false;
  const uint8_t header = wire_.read_byte();
  if (!ok()) return false;
  const uint8_t kind = header & 0x0F;
  if (kind == 0) return false;  // stop
  if (kind > static_cast<uint8_t>(ThriftType::Struct)) {
    fail("thrift data: invalid field type");
    return false;
  }
  const uint8_t delta = header >> 4;
  int16_t& last = last_id_[depth_ - 1];
  if (delta != 0) {
    id = static_cast<int16_t>(last + delta);
  } else {
    id = read_i16();
  }
  // Needed after an explicit id as well, because the next difference counts from it.
  last = id;
  type = static_cast<ThriftType>(kind);
  return ok();
}

// The range test is on the zigzag form, where 0xFFFE is 32767 and 0xFFFF is -32768, so the whole
// 16-bit range passes.
int16_t ThriftCompactReader::read_i16() {
  const uint64_t raw = wire_.read_varint();
  if (raw > 0xFFFF) fail("thrift data: 16-bit integer out of range");
  return static_cast<int16_t>(wire::zigzag_decode32(static_cast<uint32_t>(raw)));
}

int32_t ThriftCompactReader::read_i32() {
  const uint64_t raw = wire_.read_varint();
  if (raw > 0xFFFFFFFFu) fail("thrift data: 32-bit integer out of range");
  return wire::zigzag_decode32(static_cast<uint32_t>(raw));
}

int64_t ThriftCompactReader::read_i64() { return wire::zigzag_decode64(wire_.read_varint()); }

double ThriftCompactReader::read_double() { return std::bit_cast<double>(wire_.read_fixed64()); }

// The view does not own its bytes, so it must not be kept longer than they are.
std::string_view ThriftCompactReader::read_binary() {
  return wire::as_chars(wire_.read_length_delimited());
}

uint32_t ThriftCompactReader::read_list_header(ThriftType& element) {
  const uint8_t header = wire_.read_byte();
  uint64_t count = header >> 4;
  // Counts up to 14 fit in the header; 15 marks that the real count follows as a varint. 0x35 is
  // three elements of type 5.
  if (count == 15) count = wire_.read_varint();
  element = static_cast<ThriftType>(header & 0x0F);
  if (!ok()) return 0;
  if ((header & 0x0F) > static_cast<uint8_t>(ThriftType::Struct) || element == ThriftType::Stop) {
    fail("thrift data: invalid list element type");
    return 0;
  }
  // An element takes at least one byte, so a larger count cannot be true. Refusing it here also
  // bounds the loops that run on the count.
  if (count > wire_.remaining()) {
    fail("thrift data: list longer than the data");
    return 0;
  }
  return static_cast<uint32_t>(count);
}

// skip_depth_ counts nested skip calls and is lowered again on failure too. A skipped struct uses
// up two levels, one here and one in begin_struct.
void ThriftCompactReader::skip(ThriftType type) {
  // Lists of lists nest without struct framing; they share the struct depth budget.
  if (++skip_depth_ + depth_ > kMaxThriftDepth) fail("thrift data nests too deep");
  if (ok()) skip_value(type);
  --skip_depth_;
}

void ThriftCompactReader::skip_value(ThriftType type) {
  switch (type) {
    case ThriftType::Stop:
      fail("thrift data: invalid field type");
      return;
    case ThriftType::BoolTrue:
    case ThriftType::BoolFalse:
      return;  // a boolean field has no body (list elements are skipped by the list loop)
    case ThriftType::Byte:
      (void)wire_.read_byte();
      return;
    case ThriftType::I16:
    case ThriftType::I32:
    case ThriftType::I64:
      (void)wire_.read_varint();
      return;
    case ThriftType::Double:
      (void)wire_.read_fixed64();
      return;
    case ThriftType::Binary:
      (void)wire_.read_length_delimited();
      return;
    case ThriftType::List:
    case ThriftType::Set: {
      ThriftType element;
      const uint32_t count = read_list_header(element);
      for (uint32_t i = 0; i < count && ok(); ++i) skip_element(element);
      return;
    }
    case ThriftType::Map: {
      const uint64_t count = wire_.read_varint();
      // An empty map is the zero count alone; reading a byte of types after it would eat the next
      // field.
      if (count == 0 || !ok()) return;
      if (count > wire_.remaining()) {
        fail("thrift data: map longer than the data");
        return;
      }
      const uint8_t kinds = wire_.read_byte();
      const auto key = static_cast<ThriftType>(kinds >> 4);
      const auto value = static_cast<ThriftType>(kinds & 0x0F);
      // A type of 0 gets past this test but fails in the loop, where skip_value refuses Stop.
      if ((kinds >> 4) > 12 || (kinds & 0x0F) > 12) {
        fail("thrift data: invalid map element type");
        return;
      }
      for (uint64_t i = 0; i < count && ok(); ++i) {
        skip_element(key);
        skip_element(value);
      }
      return;
    }
    case ThriftType::Struct: {
      // If the struct nests too deep, next_field returns false at once because the reader has
      // already failed.
      begin_struct();
      int16_t id;
      ThriftType field;
      while (next_field(id, field)) skip(field);
      end_struct();
      return;
    }
  }
}

void ThriftCompactReader::skip_element(ThriftType type) {
  // Container elements that are booleans take one byte each, unlike boolean fields.
  if (type == ThriftType::BoolTrue || type == ThriftType::BoolFalse) {
    (void)wire_.read_byte();
  } else {
    skip(type);
  }
}

void ThriftCompactWriter::begin_struct() { last_id_.push_back(0); }

// The zero byte is the stop marker that ends next_field's loop. Popping brings back the outer
// struct's last id, so its differences go on from there; each call needs its begin_struct.
void ThriftCompactWriter::end_struct() {
  const uint8_t stop = 0;
  wire_.write_raw(std::span<const uint8_t>(&stop, 1));
  last_id_.pop_back();
}

void ThriftCompactWriter::field_header(int16_t id, ThriftType type) {
  int16_t& last = last_id_.back();
  const int delta = id - last;
  const auto kind = static_cast<uint8_t>(type);
  // The difference has four bits, and 0 is taken as the mark of the long form. Id 20 after id 1
  // differs by 19, so the type byte is followed by the zigzag id, 40. Ids that repeat or go down
  // take this path too.
  if (delta > 0 && delta <= 15) {
    const uint8_t header = static_cast<uint8_t>(delta << 4) | kind;
    wire_.write_raw(std::span<const uint8_t>(&header, 1));
  } else {
    wire_.write_raw(std::span<const uint8_t>(&kind, 1));
    wire_.write_varint(wire::zigzag_encode32(id));
  }
  last = id;
}

void ThriftCompactWriter::list_header(ThriftType element, uint32_t count) {
  const auto kind = static_cast<uint8_t>(element);
  // Three elements of type 5 give 0x35; fifteen give 0xF5 and then 0x0F, since 15 in the header is
  // the long-form mark.
  if (count < 15) {
    const uint8_t header = static_cast<uint8_t>(count << 4) | kind;
    wire_.write_raw(std::span<const uint8_t>(&header, 1));
  } else {
    const uint8_t header = 0xF0 | kind;
    wire_.write_raw(std::span<const uint8_t>(&header, 1));
    wire_.write_varint(count);
  }
}

// Zigzag keeps small negative numbers short: -1 is written as 1 and 1 as 2.
void ThriftCompactWriter::write_i32(int32_t value) { wire_.write_varint(wire::zigzag_encode32(value)); }

void ThriftCompactWriter::write_i64(int64_t value) { wire_.write_varint(wire::zigzag_encode64(value)); }

}  // namespace kestrix::replay::parquet
