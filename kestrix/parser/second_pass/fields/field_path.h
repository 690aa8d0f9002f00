// Field paths of entity updates: the paths themselves and the list reader are the demo
// library's (tessel/stream/field_path/); this is the second pass's side of them: the decode
// table the DemoParser object holds, the debug text and the mapping of a list's failures to
// the module's error kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "tessel/stream/field_path/field_path.h"
#include "tessel/stream/field_path/path_list.h"
#include "tessel/stream/reader/slice_reader.h"

namespace kestrix::second_pass {

// Up to seven 16-bit components and the index of the last one.
using FieldPath = tessel::stream::FieldPath;

// "FieldPath { path: [c0, ..., c6], last: n }"; components past `last` show as 0.
std::string field_path_debug(const FieldPath& path);

// The op decode table: entry i is the op whose code equals the low `length` bits of i (the
// code's first stream bit is bit 0). Built once from the shared field-path Huffman code; a
// DemoParser holds it and the parse settings carry it.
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
inline constexpr size_t kMaxRecordedPaths = tessel::stream::kMaxPathsPerList;

// Reads one update's list of paths (tessel::stream::read_path_list) into `buffer`, which is
// reused: entries from index 0 are overwritten and it grows only when needed. Returns the
// number of paths, with the reader right after the EndOfPaths code.
// Errors: MalformedMessage (a table shorter than 2^17 entries, before any read),
// IllegalPathOp (an op taking the path below one or past seven components),
// VectorResizeFailure (more than kMaxRecordedPaths paths, or data that ends before the list
// does: past the end the data would read as IncLast1 codes without end).
Result<size_t> read_field_paths(std::span<const FieldPathLookupEntry> table, tessel::stream::SliceReader& reader,
                                std::vector<FieldPath>& buffer);

}  // namespace kestrix::second_pass
