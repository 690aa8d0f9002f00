// Chooses the field-path operation for one step of a delta's path list. Besides the codec's
// own transitions it can write the short operations the game's encoder uses (IncLast1,
// pushes, pops, resets), which a reader must handle but write_transition never emits.
#pragma once

#include <cstdint>
#include <optional>

#include "tessel/error.h"
#include "tessel/stream/field_path/field_path_codec.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace vantora::testing {

enum class PathEncoding : uint8_t {
  Transitions,  // write_transition only: DeltaEach, DeltaEachPlus1PushFpN, PopFpDeltaEach, ...
  GameOps,      // the cheapest of the frequent operations where one fits, else a transition
};

// The operation GameOps writes for the step, or none when it falls back to a transition.
std::optional<tessel::stream::FieldOp> game_op_for(const tessel::stream::FieldPath& from,
                                                   const tessel::stream::FieldPath& to);

// Writes the operation (and its operands) that turns `from` into `to`. Errors are those of
// write_transition (a path of more than 7 components).
tessel::Status write_path_step(const tessel::stream::FieldPathCodec& codec, tessel::stream::BitstreamWriter& writer,
                               const tessel::stream::FieldPath& from, const tessel::stream::FieldPath& to,
                               PathEncoding encoding);

}  // namespace vantora::testing
