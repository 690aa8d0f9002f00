// The list of field paths at the start of every entity delta: Huffman-coded ops, each turning
// the previous path into the next, up to EndOfPaths. One reader for every caller (the demo
// library's field reader, the rewriting engine and the module's second pass).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tessel/stream/field_path/field_op.h"
#include "tessel/stream/field_path/field_path.h"
#include "tessel/stream/field_path/field_path_codec.h"
#include "tessel/stream/reader/slice_reader.h"

namespace tessel::stream {

// Most paths one list may hold. A path names a field, so a list longer than an entity has
// fields is malformed; the bound is set well above the largest entities (a smoke's voxel
// bytes are one path each), and reaching it ends the list as TooMany.
inline constexpr size_t kMaxPathsPerList = 100001;

enum class PathListEnd : uint8_t {
  Done,     // EndOfPaths read
  PastEnd,  // the data ended before EndOfPaths
  TooMany,  // a path beyond kMaxPathsPerList
  BadOp,    // an op that would take the path below one or past seven components
};

struct PathListRead {
  PathListEnd end = PathListEnd::Done;
  size_t count = 0;  // paths read (before the failure, when one ended the list)
  FieldOp bad_op = FieldOp::EndOfPaths;  // for BadOp: the op, and the path as the op left it
  FieldPath bad_path;
};

// Reads the list at the reader's position into `paths` from index 0 on, growing it as needed
// (it never shrinks; only the first `count` entries are this list's). On Done the reader is
// right after the EndOfPaths code.
PathListRead read_path_list(const FieldPathCodec& codec, SliceReader& reader, std::vector<FieldPath>& paths);

}  // namespace tessel::stream
