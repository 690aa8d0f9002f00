#include "tessel/entity/field/field_reader.h"

#include <cstddef>
#include <string>

namespace tessel::entity {
namespace {

ParserError past_end() { return ParserError::io("entity delta runs past end of data"); }

}  // namespace

FieldReader::FieldReader() : paths_(kInitialPathSlots, stream::FieldPath::start()) {}

Result<size_t> FieldReader::read_paths(stream::SliceReader& reader) {
  const stream::PathListRead read = stream::read_path_list(codec_, reader, paths_);
  switch (read.end) {
    case stream::PathListEnd::Done: return read.count;
    case stream::PathListEnd::PastEnd: return past_end();
    case stream::PathListEnd::TooMany:
      return ParserError::io("malformed field path list: more than " + std::to_string(stream::kMaxPathsPerList) +
                             " paths in one entity delta");
    case stream::PathListEnd::BadOp: break;
  }
  return ParserError::io(std::string("malformed field path: ") + stream::field_op_name(read.bad_op) + " after " +
                         read.bad_path.display() + " moves the path outside 1..7 components");
}

Status FieldReader::read_fields(stream::SliceReader& reader, const Serializer& serializer, FieldState& state) {
  // The path list takes long enough to read to hide the misses on the headers the values need.
  serializer.prefetch();
  state.prefetch();
  VANTORA_ASSIGN_OR_RETURN(const size_t count, read_paths(reader));
  uint32_t bad_type_index = 0;
  const size_t failed = serializer.decode_fields(paths(count), reader, state, bad_type_index);
  if (failed != count) [[unlikely]]
    return serializer.decode_error(paths_[failed], state, bad_type_index);
  // Decoders read zero bits past the end and only flag it; one check covers every value. The
  // flag with data left over means a bounded form broke its bound instead.
  if (!reader.ok()) [[unlikely]] {
    if (reader.bits_remaining() == 0) return past_end();
    return ParserError::io("malformed value in entity delta: a text over 512 bytes or an over-long var-int");
  }
  return ok();
}

}  // namespace tessel::entity
