/*
 * Splits an encoded message into its top-level fields, giving each as views into the original
 * bytes. next() reads a key, then a value according to its wire type, and skip_group() recurses
 * through groups until the matching end key. The first failure is stored and ends the walk for
 * good.
 */
#include "tessel/proto/wire/field_walker.h"

namespace tessel::proto::wire {

// Always returns false, so callers can record the reason and leave in one statement. A reason
// already stored is kept.
bool RawFieldWalker::fail(DecodeFailure failure) {
  if (!failure_) failure_ = failure;
  reader_.fail(ReadError::Truncated);  // only to move to the end: the walk is over
  return false;
}

ParserError RawFieldWalker::error() const {
  return decode_failure_error(decode_failure_text(failure_.value_or(DecodeFailure::Truncated)));
}

bool RawFieldWalker::read_key(uint32_t& number, WireType& type) {
  const uint64_t tag = reader_.read_varint();
  if (!reader_.ok()) return fail(read_failure(reader_));
  const uint64_t number64 = tag_field_number(tag);
  // Must run on the 64-bit number, before the narrowing below could turn a huge number into a
  // valid one.
  if (number64 > kMaxFieldNumber) return fail(DecodeFailure::FieldNumberTooLarge);
  type = tag_wire_type(tag);
  if (!is_standard_wire_type(type)) return fail(DecodeFailure::InvalidWireType);
  if (number64 == 0) return fail(DecodeFailure::FieldNumberZero);
  number = static_cast<uint32_t>(number64);
  return true;
}

// Reads the value of `field` (number and type already set), which is not an end group.
bool RawFieldWalker::read_value(RawField& field) {
  switch (field.type) {
    case WireType::Varint:
      field.value = reader_.read_varint();
      break;
    case WireType::Fixed64:
      field.value = reader_.read_fixed64();
      break;
    case WireType::Fixed32:
      field.value = reader_.read_fixed32();
      break;
    case WireType::LengthDelimited:
      if (const auto failure = read_length_prefixed(reader_, field.payload)) return fail(*failure);
      break;
    case WireType::StartGroup:
      return skip_group(field.number, 0);
    case WireType::EndGroup:
    case WireType::DeltaMarker:
      return fail(DecodeFailure::InvalidWireType);  // read_key and next keep these out
  }
  return reader_.ok() ? true : fail(read_failure(reader_));
}

// Steps over the fields of group `number` up to its end group; `depth` groups enclose it.
bool RawFieldWalker::skip_group(uint32_t number, int depth) {
  // The outermost group has depth 0, so exactly kMaxNestingDepth nested groups pass.
  if (depth >= kMaxNestingDepth) return fail(DecodeFailure::NestingTooDeep);
  RawField inner;
  for (;;) {
    if (!read_key(inner.number, inner.type)) return false;
    if (inner.type == WireType::EndGroup) {
      return inner.number == number ? true : fail(DecodeFailure::UnexpectedEndGroup);
    }
    // Nested groups recurse from here because read_value would restart the depth at 0 and defeat
    // the limit.
    if (inner.type == WireType::StartGroup) {
      if (!skip_group(inner.number, depth + 1)) return false;
    } else if (!read_value(inner)) {
      return false;
    }
  }
}

bool RawFieldWalker::next(RawField& field) {
  if (failure_ || reader_.at_end()) return false;
  const uint8_t* start = reader_.position();
  if (!read_key(field.number, field.type)) return false;
  if (field.type == WireType::EndGroup) return fail(DecodeFailure::UnexpectedEndGroup);
  field.key = {start, reader_.position()};
  // Callers reuse one RawField, so values left from the previous field are cleared before reading.
  field.payload = {};
  field.value = 0;
  if (!read_value(field)) return false;
  field.whole = {start, reader_.position()};
  return true;
}

}  // namespace tessel::proto::wire
