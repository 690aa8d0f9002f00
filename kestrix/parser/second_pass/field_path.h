// Field paths of entity updates: the FieldPath cursor, the 17-bit op lookup table and
// read_field_paths, which turns one update's Huffman-coded op stream into a list of paths.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "tessel/stream/reader/slice_reader.h"

namespace kestrix::second_pass {

// One cursor value. Components above `last` are always 0. After an op that removed every
// component, `last` is all ones (no component) and all seven components are 0.
struct FieldPath {
  std::array<int32_t, 7> path{-1, 0, 0, 0, 0, 0, 0};
  uint64_t last = 0;

  static constexpr uint64_t kNoComponent = ~uint64_t{0};
  bool has_components() const { return last != kNoComponent; }
  // "FieldPath { path: [c0, ..., c6], last: n }".
  std::string debug() const;
  friend bool operator==(const FieldPath&, const FieldPath&) = default;
};

// The op decode table: entry i is the op whose code equals the low `length` bits of i (the
// code's first stream bit is bit 0). Built once from the shared field-path Huffman code.
struct FieldPathLookupEntry {
  uint8_t op = 0;
  uint8_t length = 0;
  friend bool operator==(const FieldPathLookupEntry&, const FieldPathLookupEntry&) = default;
};
inline constexpr size_t kFieldPathLookupSize = size_t{1} << 17;
using FieldPathLookupTable = std::vector<FieldPathLookupEntry>;

// The process-wide table (built on first use, then read-only and shared by every thread).
const FieldPathLookupTable& field_path_lookup_table();

// Longest list one update may record; one more path is VectorResizeFailure.
inline constexpr size_t kMaxRecordedPaths = 100001;

// Reads ops from `reader` (positioned at the update's first op code) until Finish and records
// the cursor after every other op into `buffer`, which is reused: entries from index 0 are
// overwritten and the buffer grows only when needed. Returns the number of recorded paths,
// with the reader right after the Finish code.
// Errors: MalformedMessage (table shorter than 2^17 entries, before any read), IllegalPathOp
// (a component index outside 0..6), UnknownPathOP (op above 39), VectorResizeFailure (more
// than kMaxRecordedPaths paths). Past the end of the data the reader supplies zero bits.
Result<size_t> read_field_paths(std::span<const FieldPathLookupEntry> table, tessel::stream::SliceReader& reader,
                                std::vector<FieldPath>& buffer);

}  // namespace kestrix::second_pass
