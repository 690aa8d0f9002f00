#include "dezi_zizozude_verizure/player_aliases/message_edit.h"

#include <string>

#include "tessel/proto/wire/wire_format.h"

namespace dezi::player_aliases {
namespace {

constexpr int kMaxGroupDepth = 100;
constexpr uint32_t kEventKeysField = 3;
constexpr uint32_t kEventKeyStringField = 2;

void append_varint(Bytes& out, uint64_t v) {
  uint8_t buf[tessel::proto::wire::kMaxVarintBytes];
  const size_t n = tessel::proto::wire::encode_varint(v, buf);
  out.insert(out.end(), buf, buf + n);
}

std::span<const uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

bool FieldWalker::fail(const char* reason) {
  error_ = tessel::ParserError::protobuf_decode(std::string("failed to decode Protobuf message: ") + reason);
  pos_ = data_.size();
  return false;
}

bool FieldWalker::read_varint(uint64_t& out) {
  out = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (pos_ >= data_.size()) return fail("unexpected end of data inside a varint");
    const uint8_t b = data_[pos_++];
    if (shift == 63 && b > 1) return fail("invalid varint");
    out |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return fail("invalid varint");
}

bool FieldWalker::skip_value(uint32_t number, uint8_t wire_type, int depth) {
  uint64_t v = 0;
  switch (wire_type) {
    case 0:
      return read_varint(v);
    case 1:
    case 5: {
      const size_t width = wire_type == 1 ? 8 : 4;
      if (data_.size() - pos_ < width) return fail("unexpected end of data inside a fixed value");
      pos_ += width;
      return true;
    }
    case 2:
      if (!read_varint(v)) return false;
      if (v > data_.size() - pos_) return fail("length-delimited field runs past the end");
      pos_ += static_cast<size_t>(v);
      return true;
    case 3: {
      if (depth >= kMaxGroupDepth) return fail("groups nested too deeply");
      for (;;) {
        uint64_t key = 0;
        if (!read_varint(key)) return false;
        if (key > UINT32_MAX) return fail("field key does not fit 32 bits");
        const uint32_t inner_number = static_cast<uint32_t>(key >> 3);
        const uint8_t inner_type = static_cast<uint8_t>(key & 7);
        if (inner_type > 5) return fail("invalid wire type");
        if (inner_number == 0) return fail("invalid field number 0");
        if (inner_type == 4) {
          if (inner_number != number) return fail("end group does not match its start");
          return true;
        }
        if (!skip_value(inner_number, inner_type, depth + 1)) return false;
      }
    }
    default:  // an end group without its start
      return fail("unexpected end group");
  }
}

bool FieldWalker::next(WireField& field) {
  if (error_ || pos_ >= data_.size()) return false;
  const size_t start = pos_;
  uint64_t key = 0;
  if (!read_varint(key)) return false;
  if (key > UINT32_MAX) return fail("field key does not fit 32 bits");
  field.number = static_cast<uint32_t>(key >> 3);
  field.wire_type = static_cast<uint8_t>(key & 7);
  if (field.wire_type > 5) return fail("invalid wire type");
  if (field.number == 0) return fail("invalid field number 0");
  field.key = data_.subspan(start, pos_ - start);
  const size_t value_start = pos_;
  if (!skip_value(field.number, field.wire_type, 0)) return false;
  field.whole = data_.subspan(start, pos_ - start);
  field.payload = {};
  if (field.wire_type == 2) {
    // Re-read the length prefix to find where the payload begins.
    size_t p = value_start;
    while (data_[p] & 0x80) ++p;
    field.payload = data_.subspan(p + 1, pos_ - (p + 1));
  }
  return true;
}

void append_length_delimited(Bytes& out, std::span<const uint8_t> key, std::span<const uint8_t> payload) {
  out.insert(out.end(), key.begin(), key.end());
  append_varint(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
}

tessel::Result<Bytes> set_name(std::span<const uint8_t> message, uint32_t number, std::string_view name) {
  Bytes out;
  out.reserve(message.size() + name.size() + 8);
  bool replaced = false;
  FieldWalker walker(message);
  WireField f;
  while (walker.next(f)) {
    if (f.number == number && f.wire_type == 2) {
      append_length_delimited(out, f.key, as_bytes(name));
      replaced = true;
    } else {
      out.insert(out.end(), f.whole.begin(), f.whole.end());
    }
  }
  if (walker.error()) return *walker.error();
  if (!replaced) {
    append_varint(out, static_cast<uint64_t>(number) << 3 | 2);
    append_varint(out, name.size());
    out.insert(out.end(), name.begin(), name.end());
  }
  return out;
}

tessel::Result<std::optional<Bytes>> edit_entries(std::span<const uint8_t> message, uint32_t number,
                                                  const EntryEdit& edit) {
  Bytes out;
  bool changed = false;
  size_t index = 0;
  FieldWalker walker(message);
  WireField f;
  // Bytes before the first change are copied in one go once a change is known.
  size_t copied_until = 0;
  while (walker.next(f)) {
    if (f.number != number || f.wire_type != 2) continue;
    VANTORA_ASSIGN_OR_RETURN(std::optional<Bytes> replacement, edit(index++, f.payload));
    if (!replacement) continue;
    if (!changed) out.reserve(message.size() + 64);
    changed = true;
    const size_t field_start = static_cast<size_t>(f.whole.data() - message.data());
    out.insert(out.end(), message.begin() + copied_until, message.begin() + field_start);
    append_length_delimited(out, f.key, *replacement);
    copied_until = field_start + f.whole.size();
  }
  if (walker.error()) return *walker.error();
  if (!changed) return std::optional<Bytes>();
  out.insert(out.end(), message.begin() + copied_until, message.end());
  return std::optional<Bytes>(std::move(out));
}

tessel::Result<std::optional<Bytes>> edit_bytes_fields(std::span<const uint8_t> event, const KeyNameChoice& name_for) {
  return edit_entries(event, kEventKeysField,
                      [&](size_t index, std::span<const uint8_t> entry) -> tessel::Result<std::optional<Bytes>> {
                        const std::optional<std::string_view> name = name_for(index);
                        if (!name) return std::optional<Bytes>();
                        VANTORA_ASSIGN_OR_RETURN(Bytes edited, set_name(entry, kEventKeyStringField, *name));
                        return std::optional<Bytes>(std::move(edited));
                      });
}

}  // namespace dezi::player_aliases
