/*
 * Builds the op decode table from the library's Huffman codes, reads an update's path list through
 * the library and turns its failures into error kinds, and prints a path for debugging.
 */
#include "kestrix/parser/second_pass/fields/field_path.h"

#include "tessel/stream/field_path/field_path_codec.h"

namespace kestrix::second_pass {

std::string field_path_debug(const FieldPath& path) {
  std::string out = "FieldPath { path: [";
  for (size_t i = 0; i < FieldPath::kMaxComponents; ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(i <= path.last ? path.components[i] : 0);
  }
  out += "], last: ";
  out += std::to_string(path.last);
  out += " }";
  return out;
}

const FieldPathLookupTable& field_path_lookup_table() {
  static const FieldPathLookupTable table = [] {
    FieldPathLookupTable t(kFieldPathLookupSize);
    const tessel::stream::FieldPathCodec codec;
    for (uint8_t op = 0; op < tessel::stream::kFieldOpCount; ++op) {
      const auto code = codec.code(static_cast<tessel::stream::FieldOp>(op));
      const size_t free_bits = 17 - code.length;
      // A code owns each index whose low bits match it, so the bits above run through all their
      // values: a 4-bit code leaves 13 free bits and fills 2^13 = 8192 entries.
      for (size_t h = 0; h < (size_t{1} << free_bits); ++h) t[(h << code.length) | code.bits] = {op, code.length};
    }
    return t;
  }();
  return table;
}

Result<size_t> read_field_paths(std::span<const FieldPathLookupEntry> table, tessel::stream::SliceReader& reader,
                                std::vector<FieldPath>& buffer) {
  if (table.size() < kFieldPathLookupSize) return DemoParserError(ErrorKind::MalformedMessage);
  static const tessel::stream::FieldPathCodec codec;
  const tessel::stream::PathListRead read = tessel::stream::read_path_list(codec, reader, buffer);
  switch (read.end) {
    case tessel::stream::PathListEnd::Done: return read.count;
    case tessel::stream::PathListEnd::BadOp: return DemoParserError(ErrorKind::IllegalPathOp);
    // Both cases leave the switch and share the error below it.
    case tessel::stream::PathListEnd::PastEnd:
    case tessel::stream::PathListEnd::TooMany: break;
  }
  return DemoParserError(ErrorKind::VectorResizeFailure);
}

}  // namespace kestrix::second_pass
