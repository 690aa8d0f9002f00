// Generic table-driven decoder: reads an encoded message into its struct, keeping unknown
// fields, and reports failures as "failed to decode Protobuf message: " plus the trail of
// "<Message>.<field>: " steps from the outermost message down, then the reason.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tessel/error.h"
#include "tessel/proto/wire/message_table.h"
#include "tessel/proto/wire/wire_reader.h"

namespace tessel::proto::wire {

// Deepest nesting of messages accepted (the outermost message is level 1). The game's
// messages nest at most 4 deep; the cap keeps hostile input from exhausting the stack.
inline constexpr int kMaxNestingDepth = 100;

// Why a decode failed; decode_failure_text gives the decoder's own wording of each.
enum class DecodeFailure : uint8_t {
  Truncated,            // a varint or fixed-width value cut off by the end of its message
  LengthExceeded,       // a length prefix running past the end of its message
  InvalidVarint,        // more than 10 bytes, or a 10th byte above 1
  WrongWireType,        // a known field on a wire type its kind does not use
  InvalidWireType,      // wire type 3 (start group), 6 or 7, or a marker on an unknown field
  UnexpectedEndGroup,   // wire type 4 (end group)
  FieldNumberZero,
  FieldNumberTooLarge,
  NestingTooDeep,       // the nesting budget is spent
  InvalidUtf8,          // a string field that is not well-formed UTF-8 (strict decoding only)
};
const char* decode_failure_text(DecodeFailure failure);

// The failure a reader's sticky error stands for: InvalidVarint, else Truncated.
DecodeFailure read_failure(const WireReader& r);

// Reads a length prefix and the bytes it covers (a view into the reader's input); on
// failure says why: Truncated or InvalidVarint for the prefix itself, LengthExceeded for a
// length past the end of the input. The reader is then left unusable.
std::optional<DecodeFailure> read_length_prefixed(WireReader& r, std::span<const uint8_t>& out);

// The decode error of a message that failed for `reason` before any of its fields.
ParserError decode_failure_error(const char* reason);

// Merges the encoded `bytes` into `message` (whose type `table` describes). String, bytes
// and unknown-field values are views into `bytes`: valid only while `bytes` is.
struct DecodeOptions {
  // Refuse a `string` field (not `bytes`) whose value is not well-formed UTF-8.
  bool strict_utf8 = false;
};

Status decode_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message,
                      const DecodeOptions& options = {});

// The same with an explicit nesting budget (the number of message levels that `message`
// and what it contains may occupy, itself included: 0 fails at once) and the wording of the
// failure reason chosen by the caller; the error trail is the same as decode_message's.
Status decode_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message, int nesting_budget,
                      const char* (*failure_text)(DecodeFailure));

// Which encoding merge_message reads: the standard one, or our delta form, in which a key
// of wire type 7 (no value) sets a resettable field to its default at every depth.
enum class MergeForm : uint8_t { Standard, Delta };

// Merges the encoded `bytes` into what `message` already holds: scalars replace, repeated
// fields append, nested messages merge. For callers that keep the result past the input
// and need no error text: unknown fields are skipped, not kept, and a failure is only
// `false` (the fields merged before it stay). Nothing is allocated on failure. Bytes
// values still borrow from `bytes`.
bool merge_message(std::span<const uint8_t> bytes, const MessageTable& table, void* message, MergeForm form);

// A known field of the outermost message as scan_message reads it: a scalar's wire value (the
// raw var-int, zigzag not undone, or the fixed-width bits), or the bytes of a string, bytes
// or nested-message field.
struct ScannedField {
  uint32_t number = 0;
  uint64_t value = 0;
  std::span<const uint8_t> bytes;
};
using FieldSink = void (*)(void* context, const ScannedField& field);

// Reads `bytes` as decode_message reads a message of `table`, refusing exactly what it
// refuses (nested messages are read through as well), but stores nothing: each known field of
// the outermost message goes to `sink` in wire order, packed runs excepted. For callers that
// need a few fields of a large message. True when the message decodes. A default marker on
// an outermost field (the delta form) is checked but not handed out: scan no delta-form table
// whose markers the caller needs.
bool scan_message(std::span<const uint8_t> bytes, const MessageTable& table, FieldSink sink, void* context);

// Sets `message` to the whole-message default that a marker on a field of its type stands
// for: the table's own default, else every resettable optional scalar present with 0.
void fill_whole_default(const MessageTable& table, void* message);

}  // namespace tessel::proto::wire

namespace tessel::proto {

// Decodes `bytes` into a freshly reset `out`. Views in `out` borrow from `bytes`, so keep
// the input alive while `out` is used, or call make_owned() on the values you keep.
template <class M>
Status decode(std::span<const uint8_t> bytes, M& out) {
  out = M{};
  return wire::decode_message(bytes, M::kTable, &out);
}
// As decode, refusing string fields that are not well-formed UTF-8 ("invalid UTF-8 in string
// field" in the trail).
template <class M>
Status decode_strict_utf8(std::span<const uint8_t> bytes, M& out) {
  out = M{};
  return wire::decode_message(bytes, M::kTable, &out, wire::DecodeOptions{true});
}

template <class M>
Status decode(std::string_view bytes, M& out) {
  return decode(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), out);
}

// Typed merge_message: merges `bytes` into `message`, keeping what it already holds.
template <class M>
bool merge(std::span<const uint8_t> bytes, M& message, wire::MergeForm form) {
  return wire::merge_message(bytes, M::kTable, &message, form);
}

}  // namespace tessel::proto
