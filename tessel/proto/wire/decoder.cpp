#include "tessel/proto/wire/decoder.h"

#include <bit>
#include <string>
#include <utility>
#include <vector>

#include "tessel/proto/wire/wire_reader.h"
#include "tessel/text/utf8.h"

namespace tessel::proto::wire {

DecodeFailure read_failure(const WireReader& r) {
  return r.error() == ReadError::InvalidVarint ? DecodeFailure::InvalidVarint : DecodeFailure::Truncated;
}

namespace {

constexpr const char* kDecodeErrorPrefix = "failed to decode Protobuf message: ";

// Failure state, filled only on the error path: the reason and the (message, field) steps,
// innermost first as the recursion unwinds.
struct Failure {
  DecodeFailure reason = DecodeFailure::Truncated;
  std::vector<std::pair<const char*, const char*>> trail;
};

bool fail(Failure& f, DecodeFailure reason) {
  f.reason = reason;
  return false;
}

bool read_delimited(WireReader& r, std::span<const uint8_t>& out, Failure& f) {
  const std::optional<DecodeFailure> failure = read_length_prefixed(r, out);
  return failure ? fail(f, *failure) : true;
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
  // Scan only: where the outermost message's known fields go (null inside nested messages).
  FieldSink sink = nullptr;
  void* sink_context = nullptr;
};

// What a decode loop does with the fields it reads. Keep stores them and keeps unknown fields
// and the error trail (decode_message); Quiet stores them without (merge_message); Scan stores
// nothing and hands the outermost message's known fields to a sink (scan_message). All three
// accept and refuse exactly the same input.
enum class Mode : uint8_t { Keep, Quiet, Scan };

template <Mode kMode>
bool decode_into(std::span<const uint8_t> bytes, const MessageTable& table, void* message, int budget,
                 DecodeRules rules, Failure& f);

// Reads one value of a scalar wire type without storing it (Scan); read_scalar reads the
// same bytes for each kind of that wire type.
[[gnu::always_inline]] inline uint64_t read_wire_value(WireReader& r, WireType type) {
  switch (type) {
    case WireType::Fixed32: return r.read_fixed32();
    case WireType::Fixed64: return r.read_fixed64();
    default: return r.read_varint();
  }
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

// Applies an explicit-default marker (wire type 7 in the delta form) to field `number`;
// without a message (a scan) only checks it.
bool apply_default_marker(const MessageTable& table, void* message, uint32_t number, size_t& hint,
                          Failure& f) {
  const FieldInfo* info = find_field(table.fields, number, hint);
  // A marker on an undeclared field, or on one that has no default to reset to.
  if (info == nullptr || !info->resettable) return fail(f, DecodeFailure::InvalidWireType);
  if (message == nullptr) return true;
  void* storage = info->member(message);
  if (info->kind != FieldKind::Message) {
    store_default(*info, storage);
    return true;
  }
  void* sub = info->label == FieldLabel::Optional ? info->sub->emplace(storage) : info->sub->append(storage);
  fill_whole_default(*info->sub->table, sub);
  return true;
}

template <Mode kMode>
bool decode_field(WireReader& r, const FieldInfo& info, WireType type, void* message, int budget,
                  DecodeRules rules, Failure& f) {
  void* storage = kMode == Mode::Scan ? nullptr : info.member(message);
  const WireType expected = wire_type_of(info.kind);
  if (type != expected) {
    // Parsers must take both forms of a repeated scalar: packed runs and single values.
    if (info.label != FieldLabel::Optional && is_packable(info.kind) && type == WireType::LengthDelimited) {
      std::span<const uint8_t> run;
      if (!read_delimited(r, run, f)) return false;
      WireReader values(run);
      while (!values.at_end()) {
        if constexpr (kMode == Mode::Scan) {
          read_wire_value(values, expected);
        } else {
          read_scalar(values, info, storage);
        }
        if (!values.ok()) return fail(f, read_failure(values));
      }
      return true;
    }
    return fail(f, DecodeFailure::WrongWireType);
  }
  switch (info.kind) {
    case FieldKind::String:
    case FieldKind::Bytes: {
      std::span<const uint8_t> value;
      if (!read_delimited(r, value, f)) return false;
      // Strings are checked for UTF-8 only when the caller asks: the game does not check
      // them, and player names in real recordings may be arbitrary bytes.
      if (rules.strict_utf8 && info.kind == FieldKind::String &&
          !text::is_valid_utf8({reinterpret_cast<const char*>(value.data()), value.size()}))
        return fail(f, DecodeFailure::InvalidUtf8);
      if constexpr (kMode == Mode::Scan) {
        if (rules.sink != nullptr) rules.sink(rules.sink_context, ScannedField{info.number, 0, value});
      } else {
        store<ProtoBytes>(info, storage, ProtoBytes::borrow(value));
      }
      return true;
    }
    case FieldKind::Message: {
      std::span<const uint8_t> body;
      if (!read_delimited(r, body, f)) return false;
      if (budget <= 1) return fail(f, DecodeFailure::NestingTooDeep);
      if constexpr (kMode == Mode::Scan) {
        if (rules.sink != nullptr) rules.sink(rules.sink_context, ScannedField{info.number, 0, body});
        DecodeRules nested = rules;
        nested.sink = nullptr;
        return decode_into<kMode>(body, *info.sub->table, nullptr, budget - 1, nested, f);
      } else {
        void* sub = info.label == FieldLabel::Optional ? info.sub->emplace(storage) : info.sub->append(storage);
        return decode_into<kMode>(body, *info.sub->table, sub, budget - 1, rules, f);
      }
    }
    default:
      if constexpr (kMode == Mode::Scan) {
        const uint64_t value = read_wire_value(r, type);
        if (!r.ok()) return fail(f, read_failure(r));
        if (rules.sink != nullptr) rules.sink(rules.sink_context, ScannedField{info.number, value, {}});
      } else {
        read_scalar(r, info, storage);
        if (!r.ok()) return fail(f, read_failure(r));
      }
      return true;
  }
}

// `budget`: message levels left for this message and everything inside it (at least 1).
template <Mode kMode>
bool decode_into(std::span<const uint8_t> bytes, const MessageTable& table, void* message, int budget,
                 DecodeRules rules, Failure& f) {
  constexpr bool kQuiet = kMode != Mode::Keep;
  rules.markers = rules.markers || table.delta_form;
  const bool markers = rules.markers;
  WireReader r(bytes);
  auto* unknown = kQuiet ? nullptr : static_cast<UnknownFields*>(table.unknown(message));
  size_t hint = 0;
  uint32_t last_known = 0;
  while (!r.at_end()) {
    const uint8_t* field_start = r.position();
    uint64_t tag = r.read_varint();
    if (!r.ok()) return fail(f, read_failure(r));
    uint64_t number64 = tag_field_number(tag);
    if (number64 == 0) return fail(f, DecodeFailure::FieldNumberZero);
    if (number64 > kMaxFieldNumber) return fail(f, DecodeFailure::FieldNumberTooLarge);
    auto number = static_cast<uint32_t>(number64);
    auto type = tag_wire_type(tag);
    switch (type) {
      case WireType::Varint:
      case WireType::Fixed64:
      case WireType::LengthDelimited:
      case WireType::Fixed32:
        break;
      default:
        if (markers && type == WireType::DeltaMarker) {
          if (!apply_default_marker(table, message, number, hint, f)) return false;
          last_known = number;
          continue;
        }
        return fail(f, type == WireType::EndGroup ? DecodeFailure::UnexpectedEndGroup : DecodeFailure::InvalidWireType);
    }
    const FieldInfo* info = find_field(table.fields, number, hint);
    if (info == nullptr) {
      if (type == WireType::LengthDelimited) {
        std::span<const uint8_t> skipped;
        if (!read_delimited(r, skipped, f)) return false;
      } else {
        r.skip(type);
        if (!r.ok()) return fail(f, read_failure(r));
      }
      if constexpr (!kQuiet) unknown->add({field_start, r.position()}, last_known);
      continue;
    }
    last_known = number;
    if (!decode_field<kMode>(r, *info, type, message, budget, rules, f)) {
      if constexpr (!kQuiet) f.trail.emplace_back(table.name, info->name);
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<DecodeFailure> read_length_prefixed(WireReader& r, std::span<const uint8_t>& out) {
  const uint64_t length = r.read_varint();
  if (!r.ok()) return read_failure(r);
  if (length > r.remaining()) {
    r.fail(ReadError::Truncated);
    return DecodeFailure::LengthExceeded;
  }
  out = {r.position(), static_cast<size_t>(length)};
  r.skip_bytes(static_cast<size_t>(length));
  return std::nullopt;
}

const char* decode_failure_text(DecodeFailure failure) {
  switch (failure) {
    case DecodeFailure::Truncated:
    case DecodeFailure::LengthExceeded:
      return "truncated";
    case DecodeFailure::InvalidVarint:
      return "invalid varint";
    case DecodeFailure::WrongWireType:
      return "wrong wire type";
    case DecodeFailure::InvalidWireType:
    case DecodeFailure::UnexpectedEndGroup:
      return "invalid wire type";
    case DecodeFailure::FieldNumberZero:
      return "field number 0";
    case DecodeFailure::FieldNumberTooLarge:
      return "field number too large";
    case DecodeFailure::NestingTooDeep:
      return "nesting too deep";
    case DecodeFailure::InvalidUtf8:
      return "invalid UTF-8 in string field";
  }
  return "invalid input";
}

ParserError decode_failure_error(const char* reason) {
  return ParserError::protobuf_decode(std::string(kDecodeErrorPrefix) + reason);
}

namespace {

Status decode_with(std::span<const uint8_t> bytes, const MessageTable& table, void* message, int nesting_budget,
                   const char* (*failure_text)(DecodeFailure), DecodeRules rules) {
  Failure f;
  if (nesting_budget <= 0) {
    fail(f, DecodeFailure::NestingTooDeep);
  } else if (decode_into<Mode::Keep>(bytes, table, message, nesting_budget, rules, f)) {
    return ok();
  }
  std::string text = kDecodeErrorPrefix;
  for (auto it = f.trail.rbegin(); it != f.trail.rend(); ++it) {
    text += it->first;
    text += '.';
    text += it->second;
    text += ": ";
  }
  text += failure_text(f.reason);
  return ParserError::protobuf_decode(std::move(text));
}

}  // namespace

Status decode_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message,
                      const DecodeOptions& options) {
  return decode_with(bytes, table, message, kMaxNestingDepth, &decode_failure_text,
                     DecodeRules{false, options.strict_utf8, nullptr, nullptr});
}

Status decode_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message, int nesting_budget,
                      const char* (*failure_text)(DecodeFailure)) {
  return decode_with(bytes, table, message, nesting_budget, failure_text, DecodeRules{});
}

bool merge_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message, MergeForm form) {
  Failure f;  // holds only the reason: quiet decoding collects no trail and allocates nothing
  return decode_into<Mode::Quiet>(bytes, table, message, kMaxNestingDepth,
                                 DecodeRules{form == MergeForm::Delta, false, nullptr, nullptr}, f);
}

bool scan_message(std::span<const uint8_t> bytes, const MessageTable& table, FieldSink sink, void* context) {
  Failure f;
  return decode_into<Mode::Scan>(bytes, table, nullptr, kMaxNestingDepth, DecodeRules{false, false, sink, context}, f);
}

}  // namespace tessel::proto::wire
