#include "tessel/entity/field/field_reader.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace tessel::entity {
namespace {

ParserError past_end() { return ParserError::io("entity delta runs past end of data"); }

}  // namespace

FieldReader::FieldReader() : paths_(kMaxPaths, stream::FieldPath::start()) {}

// The working path is kept as two 64-bit words in registers rather than a FieldPath in
// memory: bumping one 16-bit component in memory and then copying the whole path into its
// slot stalls on store forwarding, which made this loop several times slower.
static_assert(sizeof(stream::FieldPath) == 16 && offsetof(stream::FieldPath, last) == 14,
              "the word form below assumes seven 16-bit components followed by `last`");

namespace {

// Where component `last` lives in the two words: IncLast1 adds `unit` within `mask` (the
// component wraps within its 16 bits); the other word's unit and mask are zero, which leaves
// it as it is, so neither word is picked by a branch or through memory. `last` is 0..6 here:
// every op that moves it is checked.
struct LastComponent {
  uint64_t unit_lo = 0, mask_lo = 0, unit_hi = 0, mask_hi = 0;

  explicit LastComponent(uint64_t hi) {
    const uint32_t i = static_cast<uint32_t>((hi >> 48) & 0xFF);
    if (i < 4) {
      unit_lo = uint64_t{1} << (i * 16);
      mask_lo = uint64_t{0xFFFF} << (i * 16);
    } else {
      unit_hi = uint64_t{1} << ((i - 4) * 16);
      mask_hi = uint64_t{0xFFFF} << ((i - 4) * 16);
    }
  }
  void increment(uint64_t& lo, uint64_t& hi) const {
    lo = (lo & ~mask_lo) | ((lo + unit_lo) & mask_lo);
    hi = (hi & ~mask_hi) | ((hi + unit_hi) & mask_hi);
  }
};

enum class PathListEnd { Done, PastEnd, TooMany, BadOp };

// The loop itself. The read position lives in a local window, in registers: through the
// reader it would be stored and reloaded around every path written (a path store may alias
// it as far as the compiler knows). Ops whose code is in the lookahead are decoded here; the
// rest, and every op but IncLast1, go through the reader with the window handed back first.
PathListEnd read_path_list(const stream::FieldPathCodec& codec, stream::SliceReader& reader,
                           stream::FieldPath* out, size_t& count_out, stream::FieldOp& bad_op,
                           stream::FieldPath& bad_path) {
  if (!reader.ok()) return PathListEnd::PastEnd;
  uint64_t lo = 0, hi = 0;  // components 0..3; components 4..6 and `last` in byte 6
  {
    const stream::FieldPath start = stream::FieldPath::start();
    std::memcpy(&lo, &start, 8);
    std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&start) + 8, 8);
  }
  const auto& first_level = codec.decode_table();
  const auto& second_level = codec.second_level();
  LastComponent last(hi);
  stream::SliceReader::Window w = reader.window();
  size_t count = 0;
  for (;;) {
    constexpr uint32_t kLongestCode = 17;
    stream::FieldOp op;
    if (w.count < kLongestCode) w.refill_word();
    stream::FieldPathCodec::DecodeEntry entry = first_level[w.bits & 0xFF];
    if (entry.length == 0 && entry.op < stream::FieldPathCodec::kSecondLevelTables)
      entry = second_level[entry.op][(w.bits >> 8) & 511];
    if (static_cast<uint32_t>(entry.length) - 1u < w.count) [[likely]] {
      w.bits >>= entry.length;
      w.count -= entry.length;
      op = static_cast<stream::FieldOp>(entry.op);
    } else {
      // The data's last bytes, or a code the tables leave to the tree walk.
      reader.set_window(w);
      op = read_op(codec, reader);
      if (!reader.ok()) [[unlikely]] return PathListEnd::PastEnd;
      w = reader.window();
    }
    if (op == stream::FieldOp::EndOfPaths) break;
    if (count == FieldReader::kMaxPaths) [[unlikely]] {
      reader.set_window(w);
      return PathListEnd::TooMany;
    }
    if (op == stream::FieldOp::IncLast1) [[likely]] {
      last.increment(lo, hi);
    } else {
      stream::FieldPath path;
      std::memcpy(static_cast<void*>(&path), &lo, 8);
      std::memcpy(reinterpret_cast<uint8_t*>(&path) + 8, &hi, 8);
      reader.set_window(w);
      if (!stream::execute_field_op_slow(op, reader, path)) [[unlikely]] {
        bad_op = op;
        bad_path = path;
        return PathListEnd::BadOp;
      }
      if (!reader.ok()) [[unlikely]] return PathListEnd::PastEnd;
      w = reader.window();
      // Back into words through 16-bit loads: the op stored single components, and a wide load
      // of just-stored narrow values cannot be forwarded either. The empty asm keeps the
      // compiler from merging the loads into that wide one again.
      uint64_t c[8];
      for (size_t k = 0; k < stream::FieldPath::kMaxComponents; ++k) {
        c[k] = path.components[k];
        asm("" : "+r"(c[k]));
      }
      c[7] = path.last;
      asm("" : "+r"(c[7]));
      lo = c[0] | c[1] << 16 | c[2] << 32 | c[3] << 48;
      hi = c[4] | c[5] << 16 | c[6] << 32 | c[7] << 48;
      last = LastComponent(hi);
    }
    std::memcpy(static_cast<void*>(&out[count]), &lo, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&out[count]) + 8, &hi, 8);
    ++count;
  }
  reader.set_window(w);
  count_out = count;
  return PathListEnd::Done;
}

}  // namespace

Result<size_t> FieldReader::read_paths(stream::SliceReader& reader) {
  size_t count = 0;
  stream::FieldOp bad_op = stream::FieldOp::EndOfPaths;
  stream::FieldPath bad_path;
  switch (read_path_list(codec_, reader, paths_.data(), count, bad_op, bad_path)) {
    case PathListEnd::Done: return count;
    case PathListEnd::PastEnd: return past_end();
    case PathListEnd::TooMany:
      return ParserError::io("malformed field path list: more than 8192 paths in one entity delta");
    case PathListEnd::BadOp: break;
  }
  return ParserError::io(std::string("malformed field path: ") + stream::field_op_name(bad_op) + " after " +
                         bad_path.display() + " moves the path outside 1..7 components");
}

Status FieldReader::read_fields(stream::SliceReader& reader, const Serializer& serializer, FieldState& state) {
  // The path list takes long enough to read to hide the misses on the headers the values need.
  serializer.prefetch();
  state.prefetch();
  TESSEL_ASSIGN_OR_RETURN(const size_t count, read_paths(reader));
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
