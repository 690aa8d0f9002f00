/*
 * Writes a message struct as wire bytes by walking its table in order. encode_message hands each
 * known field to encode_field, which picks the stored C++ type; encode_scalars then deals with
 * presence and repetition, and write_value writes a single value. Nested messages go through
 * encode_submessage back into encode_message, between the opening and closing of a length prefix.
 * Unknown chunks kept by the decoder are slotted in between the known fields.
 */
#include "tessel/proto/wire/encoder.h"

#include <bit>
#include <optional>

namespace tessel::proto::wire {
namespace {

// Writes a value without its tag, which the caller has already written if one is due. `value` must
// point to the C++ type that encode_field pairs with `kind`, since the casts check nothing.
void write_value(WireWriter& w, FieldKind kind, const void* value) {
  switch (kind) {
    case FieldKind::Int32:
    case FieldKind::Enum:
      // Sign-extended, as the game writes negative int32 values (10 bytes).
      return w.write_varint(static_cast<uint64_t>(static_cast<int64_t>(*static_cast<const int32_t*>(value))));
    case FieldKind::Int64:
      return w.write_varint(static_cast<uint64_t>(*static_cast<const int64_t*>(value)));
    case FieldKind::Uint32:
      return w.write_varint(*static_cast<const uint32_t*>(value));
    case FieldKind::Uint64:
      return w.write_varint(*static_cast<const uint64_t*>(value));
    case FieldKind::Sint32:
      // Zigzag keeps small negatives short: -2 becomes 3, one byte, where Int32 would take ten.
      return w.write_varint(zigzag_encode32(*static_cast<const int32_t*>(value)));
    case FieldKind::Sint64:
      return w.write_varint(zigzag_encode64(*static_cast<const int64_t*>(value)));
    case FieldKind::Bool:
      return w.write_varint(*static_cast<const bool*>(value) ? 1 : 0);
    case FieldKind::Fixed32:
      return w.write_fixed32(*static_cast<const uint32_t*>(value));
    case FieldKind::Sfixed32:
      return w.write_fixed32(static_cast<uint32_t>(*static_cast<const int32_t*>(value)));
    case FieldKind::Float:
      return w.write_fixed32(std::bit_cast<uint32_t>(*static_cast<const float*>(value)));
    case FieldKind::Fixed64:
      return w.write_fixed64(*static_cast<const uint64_t*>(value));
    case FieldKind::Sfixed64:
      return w.write_fixed64(static_cast<uint64_t>(*static_cast<const int64_t*>(value)));
    case FieldKind::Double:
      return w.write_fixed64(std::bit_cast<uint64_t>(*static_cast<const double*>(value)));
    case FieldKind::String:
    case FieldKind::Bytes:
      return w.write_length_delimited(static_cast<const ProtoBytes*>(value)->view());
    case FieldKind::Message:
      return;  // handled by encode_field
  }
}

// `storage` must be a std::optional<T> for an optional field and a std::vector<T> for the other
// labels.
template <class T>
void encode_scalars(WireWriter& w, const FieldInfo& info, const void* storage) {
  if (info.label == FieldLabel::Optional) {
    const auto& opt = *static_cast<const std::optional<T>*>(storage);
    // Presence alone decides, so a field holding 0 or an empty string is still written.
    if (!opt.has_value()) return;
    w.write_tag(info.number, wire_type_of(info.kind));
    write_value(w, info.kind, &*opt);
    return;
  }
  const auto& values = *static_cast<const std::vector<T>*>(storage);
  if (info.label == FieldLabel::Repeated) {
    // std::vector<bool> yields a temporary here, not an element; the const reference keeps it
    // alive, so &v points to a real bool.
    for (const T& v : values) {
      w.write_tag(info.number, wire_type_of(info.kind));
      write_value(w, info.kind, &v);
    }
    return;
  }
  if (values.empty()) return;  // an empty packed field is not written at all
  w.write_tag(info.number, WireType::LengthDelimited);
  // The size of the run is unknown until its varints are written, so the prefix is opened first
  // and closed with the same position.
  size_t at = w.begin_length_prefix();
  for (const T& v : values) write_value(w, info.kind, &v);
  w.end_length_prefix(at);
}

// An empty nested message still gets its tag and length, which is how its presence survives.
void encode_submessage(WireWriter& w, const FieldInfo& info, const void* sub) {
  w.write_tag(info.number, WireType::LengthDelimited);
  size_t at = w.begin_length_prefix();
  encode_message(*info.sub->table, sub, w);
  w.end_length_prefix(at);
}

// Kinds are grouped by storage type, not by encoding: Sint32 and Sfixed32 both live in int32_t and
// part again in write_value.
void encode_field(WireWriter& w, const FieldInfo& info, const void* storage) {
  switch (info.kind) {
    case FieldKind::Int32:
    case FieldKind::Enum:
    case FieldKind::Sint32:
    case FieldKind::Sfixed32:
      return encode_scalars<int32_t>(w, info, storage);
    case FieldKind::Int64:
    case FieldKind::Sint64:
    case FieldKind::Sfixed64:
      return encode_scalars<int64_t>(w, info, storage);
    case FieldKind::Uint32:
    case FieldKind::Fixed32:
      return encode_scalars<uint32_t>(w, info, storage);
    case FieldKind::Uint64:
    case FieldKind::Fixed64:
      return encode_scalars<uint64_t>(w, info, storage);
    case FieldKind::Bool:
      return encode_scalars<bool>(w, info, storage);
    case FieldKind::Float:
      return encode_scalars<float>(w, info, storage);
    case FieldKind::Double:
      return encode_scalars<double>(w, info, storage);
    case FieldKind::String:
    case FieldKind::Bytes:
      return encode_scalars<ProtoBytes>(w, info, storage);
    case FieldKind::Message:
      if (info.label == FieldLabel::Optional) {
        // A null result means the optional message is absent, and nothing is written.
        if (const void* sub = info.sub->get(storage)) encode_submessage(w, info, sub);
      } else {
        size_t n = info.sub->count(storage);
        for (size_t i = 0; i < n; ++i) encode_submessage(w, info, info.sub->at(storage, i));
      }
      return;
  }
}

}  // namespace

void encode_message(const MessageTable& table, const void* message, WireWriter& writer) {
  // The tables only read through these pointers; the accessors are shared with decoding.
  void* msg = const_cast<void*>(message);
  const auto& unknown = *static_cast<const UnknownFields*>(table.unknown(msg));
  size_t next = 0;
  for (const FieldInfo& info : table.fields) {
    // A chunk goes out before the first field numbered above its after_number: with fields 1 and
    // 3, a chunk marked 1 lands between them, and one marked 3 follows field 3. This relies on
    // table fields and chunks both being in ascending order; what remains is written after the
    // last field.
    while (next < unknown.chunks.size() && unknown.chunks[next].after_number < info.number) {
      writer.write_raw(unknown.chunks[next++].bytes);
    }
    encode_field(writer, info, info.member(msg));
  }
  while (next < unknown.chunks.size()) writer.write_raw(unknown.chunks[next++].bytes);
}

}  // namespace tessel::proto::wire
