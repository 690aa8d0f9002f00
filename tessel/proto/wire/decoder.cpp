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

// kQuiet: unknown fields are skipped, not kept, and no error trail is collected (merge_message).
template <bool kQuiet>
bool decode_into(std::span<const uint8_t> bytes, const MessageTable& table, void* message, int depth,
                 bool markers, Failure& f);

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

}  // namespace

void fill_whole_default(const MessageTable& table, void* message) {
  if (table.fill_default != nullptr) return table.fill_default(message);
  for (const FieldInfo& info : table.fields) {
    if (info.kind != FieldKind::Message && info.label == FieldLabel::Optional && info.resettable) {
      store_default(info, info.member(message));
    }
  }
}

namespace {

// Applies an explicit-default marker (wire type 7 in the delta form) to field `number`.
bool apply_default_marker(const MessageTable& table, void* message, uint32_t number, size_t& hint,
                          Failure& f) {
  const FieldInfo* info = find_field(table.fields, number, hint);
  // A marker on an undeclared field, or on one that has no default to reset to.
  if (info == nullptr || !info->resettable) return fail(f, "invalid wire type");
  void* storage = info->member(message);
  if (info->kind != FieldKind::Message) {
    store_default(*info, storage);
    return true;
  }
  void* sub = info->label == FieldLabel::Optional ? info->sub->emplace(storage) : info->sub->append(storage);
  fill_whole_default(*info->sub->table, sub);
  return true;
}

template <bool kQuiet>
bool decode_field(WireReader& r, const FieldInfo& info, WireType type, void* message, int depth,
                  bool markers, Failure& f) {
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
      // Strings are not checked for UTF-8: the game does not check them either, and
      // player names in real recordings may be arbitrary bytes.
      store<ProtoBytes>(info, storage, ProtoBytes::borrow(value));
      return true;
    }
    case FieldKind::Message: {
      std::span<const uint8_t> body = r.read_length_delimited();
      if (!r.ok()) return fail(f, read_error_text(r.error()));
      if (depth >= kMaxNestingDepth) return fail(f, "nesting too deep");
      void* sub = info.label == FieldLabel::Optional ? info.sub->emplace(storage) : info.sub->append(storage);
      return decode_into<kQuiet>(body, *info.sub->table, sub, depth + 1, markers, f);
    }
    default:
      read_scalar(r, info, storage);
      if (!r.ok()) return fail(f, read_error_text(r.error()));
      return true;
  }
}

template <bool kQuiet>
bool decode_into(std::span<const uint8_t> bytes, const MessageTable& table, void* message, int depth,
                 bool markers, Failure& f) {
  markers = markers || table.delta_form;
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
      if constexpr (!kQuiet) unknown->add({field_start, r.position()}, last_known);
      continue;
    }
    last_known = number;
    if (!decode_field<kQuiet>(r, *info, type, message, depth, markers, f)) {
      if constexpr (!kQuiet) f.trail.emplace_back(table.name, info->name);
      return false;
    }
  }
  return true;
}

}  // namespace

Status decode_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message) {
  Failure f;
  if (decode_into<false>(bytes, table, message, 1, false, f)) return ok();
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

bool merge_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message, MergeForm form) {
  Failure f;  // holds only the reason: quiet decoding collects no trail and allocates nothing
  return decode_into<true>(bytes, table, message, 1, form == MergeForm::Delta, f);
}

}  // namespace tessel::proto::wire
