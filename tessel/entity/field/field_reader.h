// FieldReader: decodes one entity field delta (a Huffman-coded path list, then one value per
// path) into a FieldState, rejecting malformed deltas instead of reading out of bounds.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "tessel/entity/field/field_state.h"
#include "tessel/entity/field/serializer.h"
#include "tessel/error.h"
#include "tessel/stream/field_path/field_path.h"
#include "tessel/stream/field_path/field_path_codec.h"
#include "tessel/stream/field_path/path_list.h"
#include "tessel/stream/reader/slice_reader.h"

namespace tessel::entity {

class FieldReader {
 public:
  // Path slots allocated up front; they grow when a delta names more paths (up to
  // stream::kMaxPathsPerList) and are reused by every call.
  static constexpr size_t kInitialPathSlots = 8192;

  FieldReader();
  FieldReader(const FieldReader&) = delete;
  FieldReader& operator=(const FieldReader&) = delete;
  FieldReader(FieldReader&&) = default;
  FieldReader& operator=(FieldReader&&) = default;

  // Reads the delta at the reader's position into `state` and leaves the reader after the
  // last value. Fails with IoError on a malformed delta: more than 100001 paths, an op that
  // moves `last` out of 0..6, a path selecting no field of `serializer` ("malformed field
  // path ..."), data that ends early ("entity delta runs past end of data"), or a value that
  // breaks its bound (a text over 512 bytes, a var-u64 over 10 bytes). Values
  // stored before the failure stay in `state`.
  Status read_fields(stream::SliceReader& reader, const Serializer& serializer, FieldState& state);

  // Reads only the path list (up to and including EndOfPaths) into the slots and returns
  // the number of paths; the same path-list errors as read_fields. For callers that decode
  // the values themselves (rewriting keeps the bit positions of each value).
  Result<size_t> read_paths(stream::SliceReader& reader);
  // The paths of the last read_paths / read_fields; valid until the next call.
  std::span<const stream::FieldPath> paths(size_t count) const { return {paths_.data(), count}; }
  const stream::FieldPathCodec& codec() const { return codec_; }

 private:
  stream::FieldPathCodec codec_;
  std::vector<stream::FieldPath> paths_;
};

}  // namespace tessel::entity
