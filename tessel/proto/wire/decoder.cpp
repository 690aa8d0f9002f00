#include "tessel/proto/wire/decoder.h"

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "tessel/proto/wire/wire_reader.h"

namespace tessel::proto::wire {
namespace {

// Failure state, filled only on the error path: the reason and the (message, field) steps,
// innermost first as the recursion unwinds.
struct Failure {
  const char* reason = nullptr;
  std::vector<std::pair<const char*, const char*>> trail;
};

bool fail(Failure& f, const char* reason) {
  f.reason = reason;
  return false;
}

template <class T>
void store(const FieldInfo& info, void* storage, T value) {
  if (info.label == FieldLabel::Optional) {
    *static_cast<std::optional<T>*>(storage) = value;
  } else {
    static_cast<std::vector<T>*>(storage)->push_back(value);
  }
}

// Reads one scalar of the field's kind (the wire type was checked by the caller).
void read_scalar(WireReader& r, const FieldInfo& info, void* storage) {
  switch (info.kind) {
    case FieldKind::Int32:
    case FieldKind::Enum:
      // Negative int32 values travel as 10-byte varints; the low 32 bits are the value.
      return store<int32_t>(info, storage, static_cast<int32_t>(r.read_varint()));
    case FieldKind::Int64:
      return store<int64_t>(info, storage, static_cast<int64_t>(r.read_varint()));
    case FieldKind::Uint32:
      return store<uint32_t>(info, storage, static_cast<uint32_t>(r.read_varint()));
    case FieldKind::Uint64:
      return store<uint64_t>(info, storage, r.read_varint());
    case FieldKind::Sint32:
      return store<int32_t>(info, storage, zigzag_decode32(static_cast<uint32_t>(r.read_varint())));
    case FieldKind::Sint64:
      return store<int64_t>(info, storage, zigzag_decode64(r.read_varint()));
    case FieldKind::Bool:
      return store<bool>(info, storage, r.read_varint() != 0);
    case FieldKind::Fixed32:
      return store<uint32_t>(info, storage, r.read_fixed32());
    case FieldKind::Sfixed32:
      return store<int32_t>(info, storage, static_cast<int32_t>(r.read_fixed32()));
    case FieldKind::Float:
      return store<float>(info, storage, std::bit_cast<float>(r.read_fixed32()));
    case FieldKind::Fixed64:
      return store<uint64_t>(info, storage, r.read_fixed64());
    case FieldKind::Sfixed64:
      return store<int64_t>(info, storage, static_cast<int64_t>(r.read_fixed64()));
    case FieldKind::Double:
      return store<double>(info, storage, std::bit_cast<double>(r.read_fixed64()));
    case FieldKind::String:
    case FieldKind::Bytes:
    case FieldKind::Message:
      return;  // not scalars; handled by decode_field
  }
}

struct DecodeRules {
  bool markers = false;      // wire type 7 marks a declared field present (delta form)
  bool strict_utf8 = false;  // string fields must hold valid UTF-8
};

bool decode_into(std::span<const uint8_t> bytes, const MessageTable& table, void* message, int depth,
                 DecodeRules rules, Failure& f);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::span<const uint8_t> s) {
  size_t i = 0;
  while (i < s.size()) {
    const uint8_t b = s[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t len = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > s.size() || s[i + 1] < lo || s[i + 1] > hi) return false;
    for (size_t k = 2; k < len; ++k)
      if ((s[i + k] & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

// Fields mostly arrive in table order, so the entry after the last match is tried first.
const FieldInfo* find_field(std::span<const FieldInfo> fields, uint32_t number, size_t& hint) {
  if (hint < fields.size() && fields[hint].number == number) return &fields[hint++];
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].number == number) {
      hint = i + 1;
      return &fields[i];
    }
  }
  return nullptr;
}

template <class T>
void store_zero(const FieldInfo& info, void* storage) {
  store<T>(info, storage, T{});
}

// Stores the zero value of a scalar, string or bytes field (one more element if repeated).
void store_default(const FieldInfo& info, void* storage) {
  switch (info.kind) {
    case FieldKind::Int32:
    case FieldKind::Enum:
    case FieldKind::Sint32:
    case FieldKind::Sfixed32:
      return store_zero<int32_t>(info, storage);
    case FieldKind::Int64:
    case FieldKind::Sint64:
    case FieldKind::Sfixed64:
      return store_zero<int64_t>(info, storage);
    case FieldKind::Uint32:
    case FieldKind::Fixed32:
      return store_zero<uint32_t>(info, storage);
    case FieldKind::Uint64:
    case FieldKind::Fixed64:
      return store_zero<uint64_t>(info, storage);
    case FieldKind::Bool:
      return store_zero<bool>(info, storage);
    case FieldKind::Float:
      return store_zero<float>(info, storage);
    case FieldKind::Double:
      return store_zero<double>(info, storage);
    case FieldKind::String:
    case FieldKind::Bytes:
      return store<ProtoBytes>(info, storage, ProtoBytes());
    case FieldKind::Message:
      return;
  }
}

void fill_whole_default(const MessageTable& table, void* message) {
  if (table.fill_default != nullptr) return table.fill_default(message);
  for (const FieldInfo& info : table.fields) {
    if (info.kind != FieldKind::Message && info.label == FieldLabel::Optional) {
      store_default(info, info.member(message));
    }
  }
}

// Applies an explicit-default marker (wire type 7 in the delta form) to field `number`.
bool apply_default_marker(const MessageTable& table, void* message, uint32_t number, size_t& hint,
                          Failure& f) {
  const FieldInfo* info = find_field(table.fields, number, hint);
  if (info == nullptr) return fail(f, "invalid wire type");  // a marker on an undeclared field
  void* storage = info->member(message);
  if (info->kind != FieldKind::Message) {
    store_default(*info, storage);
    return true;
  }
  void* sub = info->label == FieldLabel::Optional ? info->sub->emplace(storage) : info->sub->append(storage);
  fill_whole_default(*info->sub->table, sub);
  return true;
}

bool decode_field(WireReader& r, const FieldInfo& info, WireType type, void* message, int depth,
                  DecodeRules rules, Failure& f) {
  void* storage = info.member(message);
  const WireType expected = wire_type_of(info.kind);
  if (type != expected) {
    // Parsers must take both forms of a repeated scalar: packed runs and single values.
    if (info.label != FieldLabel::Optional && is_packable(info.kind) && type == WireType::LengthDelimited) {
      std::span<const uint8_t> run = r.read_length_delimited();
      if (!r.ok()) return fail(f, read_error_text(r.error()));
      WireReader values(run);
      while (!values.at_end()) {
        read_scalar(values, info, storage);
        if (!values.ok()) return fail(f, read_error_text(values.error()));
      }
      return true;
    }
    return fail(f, "wrong wire type");
  }
  switch (info.kind) {
    case FieldKind::String:
    case FieldKind::Bytes: {
      std::span<const uint8_t> value = r.read_length_delimited();
      if (!r.ok()) return fail(f, read_error_text(r.error()));
      // Strings are checked for UTF-8 only when the caller asks: the game does not check
      // them, and player names in real recordings may be arbitrary bytes.
      if (rules.strict_utf8 && info.kind == FieldKind::String && !is_valid_utf8(value))
        return fail(f, "invalid UTF-8 in string field");
      store<ProtoBytes>(info, storage, ProtoBytes::borrow(value));
      return true;
    }
    case FieldKind::Message: {
      std::span<const uint8_t> body = r.read_length_delimited();
      if (!r.ok()) return fail(f, read_error_text(r.error()));
      if (depth >= kMaxNestingDepth) return fail(f, "nesting too deep");
      void* sub = info.label == FieldLabel::Optional ? info.sub->emplace(storage) : info.sub->append(storage);
      return decode_into(body, *info.sub->table, sub, depth + 1, rules, f);
    }
    default:
      read_scalar(r, info, storage);
      if (!r.ok()) return fail(f, read_error_text(r.error()));
      return true;
  }
}

bool decode_into(std::span<const uint8_t> bytes, const MessageTable& table, void* message, int depth,
                 DecodeRules rules, Failure& f) {
  rules.markers = rules.markers || table.delta_form;
  const bool markers = rules.markers;
  WireReader r(bytes);
  auto* unknown = static_cast<UnknownFields*>(table.unknown(message));
  size_t hint = 0;
  uint32_t last_known = 0;
  while (!r.at_end()) {
    const uint8_t* field_start = r.position();
    uint64_t tag = r.read_varint();
    if (!r.ok()) return fail(f, read_error_text(r.error()));
    uint64_t number64 = tag >> 3;
    if (number64 == 0) return fail(f, "field number 0");
    if (number64 > kMaxFieldNumber) return fail(f, "field number too large");
    auto number = static_cast<uint32_t>(number64);
    auto type = static_cast<WireType>(tag & 7);
    switch (type) {
      case WireType::Varint:
      case WireType::Fixed64:
      case WireType::LengthDelimited:
      case WireType::Fixed32:
        break;
      default:
        if (markers && (tag & 7) == 7) {
          if (!apply_default_marker(table, message, number, hint, f)) return false;
          last_known = number;
          continue;
        }
        return fail(f, "invalid wire type");
    }
    const FieldInfo* info = find_field(table.fields, number, hint);
    if (info == nullptr) {
      r.skip(type);
      if (!r.ok()) return fail(f, read_error_text(r.error()));
      unknown->add({field_start, r.position()}, last_known);
      continue;
    }
    last_known = number;
    if (!decode_field(r, *info, type, message, depth, rules, f)) {
      f.trail.emplace_back(table.name, info->name);
      return false;
    }
  }
  return true;
}

}  // namespace

Status decode_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message,
                      const DecodeOptions& options) {
  Failure f;
  if (decode_into(bytes, table, message, 1, DecodeRules{false, options.strict_utf8}, f)) return ok();
  std::string text = "failed to decode Protobuf message: ";
  for (auto it = f.trail.rbegin(); it != f.trail.rend(); ++it) {
    text += it->first;
    text += '.';
    text += it->second;
    text += ": ";
  }
  text += f.reason;
  return ParserError::protobuf_decode(std::move(text));
}

}  // namespace tessel::proto::wire
