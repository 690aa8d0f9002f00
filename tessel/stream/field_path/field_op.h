// The 40 field-path operations: their numbers, names and weights, and how each one turns the
// previous field path into the next, reading its operands from the bit stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tessel/stream/field_path/field_path.h"
#include "tessel/stream/reader/slice_reader.h"

namespace tessel::stream {

enum class FieldOp : uint8_t {
  IncLast1 = 0,
  IncLast2,
  IncLast3,
  IncLast4,
  IncLastFpPlus5,
  PushZero,
  PushFp,
  IncLast1PushZero,
  IncLast1PushFp,
  IncLastFpPushZero,
  IncLastFpPlus2PushFpPlus1,
  IncLastBits3PushBits3,
  IncLastBits4PushBits4,
  PushFpTwice,
  PushBits5Twice,
  PushFpThrice,
  PushBits5Thrice,
  IncLast1PushFpTwice,
  IncLast1PushBits5Twice,
  IncLast1PushFpThrice,
  IncLast1PushBits5Thrice,
  IncLastUbvPushFpTwice,
  IncLastUbvPushBits5Twice,
  IncLastUbvPushFpThrice,
  IncLastUbvPushBits5Thrice,
  IncLastUbvPushFpN,
  DeltaEachPlus1PushFpN,
  PopIncLast1,
  PopIncLastFpPlus1,
  ResetIncFirst1,
  ResetIncFirstFpPlus1,
  ResetIncFirstBits3,
  ResetIncFirstBits6,
  PopFpIncLast1,
  PopFpDeltaLast,
  PopFpDeltaEach,
  DeltaEach,
  IncParent1,
  DeltaEachBits4,
  EndOfPaths = 39,
};

inline constexpr size_t kFieldOpCount = 40;

// The op's name as written in the op table ("IncLast1", ...); "?" for a number outside 0..39.
const char* field_op_name(FieldOp op);
// Weight of the op in the table the Huffman code is built from (0 counts as 1 when building).
uint32_t field_op_weight(FieldOp op);

// Applies op 0..38 to `path`, reading its operands from `reader`. Returns false when the op
// is malformed for this path: it would move `last` past 6 or below 0, or it is EndOfPaths or
// unknown. The path then holds an unspecified in-bounds value and must not be used. A read
// past the end of the data is reported through reader.overflowed(), not through the result.
[[nodiscard]] bool execute_field_op_slow(FieldOp op, SliceReader& reader, FieldPath& path);
[[nodiscard]] inline bool execute_field_op(FieldOp op, SliceReader& reader, FieldPath& path) {
  // IncLast1 is about a third of all ops in game deltas: keep it out of the switch.
  if (op == FieldOp::IncLast1) [[likely]] {
    ++path.components[path.last % FieldPath::kMaxComponents];
    return true;
  }
  return execute_field_op_slow(op, reader, path);
}

}  // namespace tessel::stream
