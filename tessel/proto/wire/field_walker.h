// Walks the top-level fields of one encoded message exactly as written, for rewriters that
// must keep every byte they do not change: each field comes with views of its key and its
// whole encoding, so a field is copied as it stands (an overlong varint stays overlong) and
// only the fields a caller edits are written anew. Groups are stepped over whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "tessel/error.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/wire_format.h"
#include "tessel/proto/wire/wire_reader.h"

namespace tessel::proto::wire {

// One field as written; the spans view the walked bytes.
struct RawField {
  uint32_t number = 0;
  WireType type = WireType::Varint;
  std::span<const uint8_t> key;      // the key's bytes
  std::span<const uint8_t> whole;    // key and value
  std::span<const uint8_t> payload;  // length-delimited fields: the bytes after the length
  uint64_t value = 0;                // varint fields: the value; fixed-width fields: the bits
};

// Refuses what the standard encoding does not allow: a field number of 0 or above 29 bits,
// wire type 6 or 7, a value running past the end, an end group without its start or with
// another number, a group left open, groups nested deeper than kMaxNestingDepth (the
// decoder's cap on nested messages, so hostile bytes cannot exhaust the stack).
class RawFieldWalker {
 public:
  explicit RawFieldWalker(std::span<const uint8_t> message) : reader_(message) {}

  // The next field; false at the end, or on malformed input, which stops the walk.
  bool next(RawField& field);

  bool failed() const { return failure_.has_value(); }
  const std::optional<DecodeFailure>& failure() const { return failure_; }
  // The failure as a decode error: "failed to decode Protobuf message: " and its reason.
  ParserError error() const;

 private:
  bool fail(DecodeFailure failure);
  bool read_key(uint32_t& number, WireType& type);
  bool read_value(RawField& field);
  bool skip_group(uint32_t number, int depth);

  WireReader reader_;
  std::optional<DecodeFailure> failure_;
};

}  // namespace tessel::proto::wire
