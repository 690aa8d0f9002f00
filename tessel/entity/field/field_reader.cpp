#include "tessel/entity/field/field_reader.h"

#include <string>

namespace tessel::entity {
namespace {

ParserError past_end() { return ParserError::io("entity delta runs past end of data"); }

}  // namespace

FieldReader::FieldReader() : paths_(kMaxPaths, stream::FieldPath::start()) {}

Result<size_t> FieldReader::read_paths(stream::SliceReader& reader) {
  stream::FieldPath path = stream::FieldPath::start();
  size_t count = 0;
  for (;;) {
    const stream::FieldOp op = read_op(codec_, reader);
    if (!reader.ok()) [[unlikely]] return past_end();
    if (op == stream::FieldOp::EndOfPaths) break;
    if (count == kMaxPaths) [[unlikely]]
      return ParserError::io("malformed field path list: more than 8192 paths in one entity delta");
    if (!stream::execute_field_op(op, reader, path)) [[unlikely]]
      return ParserError::io(std::string("malformed field path: ") + stream::field_op_name(op) + " after " +
                             path.display() + " moves the path outside 1..7 components");
    if (!reader.ok()) [[unlikely]] return past_end();
    paths_[count++] = path;
  }
  return count;
}

Status FieldReader::read_fields(stream::SliceReader& reader, const Serializer& serializer, FieldState& state) {
  TESSEL_ASSIGN_OR_RETURN(const size_t count, read_paths(reader));
  uint32_t bad_type_index = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!serializer.decode_field(paths_[i], reader, state, bad_type_index)) [[unlikely]]
      return serializer.decode_error(paths_[i], state, bad_type_index);
  }
  // Decoders read zero bits past the end and only flag it; one check covers every value. The
  // flag with data left over means a bounded form broke its bound instead.
  if (!reader.ok()) [[unlikely]] {
    if (reader.bits_remaining() == 0) return past_end();
    return ParserError::io("malformed value in entity delta: a text over 512 bytes or an over-long var-int");
  }
  return ok();
}

}  // namespace tessel::entity
