#include "tessel/stream/field_path/path_list.h"

#include <algorithm>
#include <cstring>

namespace tessel::stream {

// The working path is kept as two 64-bit words in registers rather than a FieldPath in
// memory: bumping one 16-bit component in memory and then copying the whole path into its
// slot stalls on store forwarding, which made this loop several times slower.
static_assert(sizeof(FieldPath) == 16 && offsetof(FieldPath, last) == 14,
              "the word form below assumes seven 16-bit components followed by `last`");

namespace {

// Where component `last` lives in the two words: an increment adds a multiple of `unit`
// within `mask` (the component wraps within its 16 bits); the other word's unit and mask are
// zero, which leaves it as it is, so neither word is picked by a branch or through memory.
// `last` is 0..6 here: every op that moves it is checked.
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
  void add(uint64_t& lo, uint64_t& hi, uint64_t amount) const {
    lo = (lo & ~mask_lo) | ((lo + unit_lo * amount) & mask_lo);
    hi = (hi & ~mask_hi) | ((hi + unit_hi * amount) & mask_hi);
  }
};

}  // namespace

// The read position lives in a local window, in registers: through the reader it would be
// stored and reloaded around every path written (a path store may alias it as far as the
// compiler knows). Ops whose code is in the lookahead are decoded here; IncLast1..4 (most of
// the ops of game deltas) move the last component in the words, every other op goes through
// the reader with the window handed back first.
PathListRead read_path_list(const FieldPathCodec& codec, SliceReader& reader, std::vector<FieldPath>& paths) {
  PathListRead result;
  if (!reader.ok()) {
    result.end = PathListEnd::PastEnd;
    return result;
  }
  if (paths.empty()) paths.resize(64);
  FieldPath* out = paths.data();
  size_t capacity = paths.size();
  uint64_t lo = 0, hi = 0;  // components 0..3; components 4..6 and `last` in byte 6
  {
    const FieldPath start = FieldPath::start();
    std::memcpy(&lo, &start, 8);
    std::memcpy(&hi, reinterpret_cast<const uint8_t*>(&start) + 8, 8);
  }
  const auto& first_level = codec.decode_table();
  const auto& second_level = codec.second_level();
  LastComponent last(hi);
  SliceReader::Window w = reader.window();
  size_t count = 0;
  for (;;) {
    constexpr uint32_t kLongestCode = 17;
    FieldOp op;
    if (w.count < kLongestCode) w.refill_word();
    FieldPathCodec::DecodeEntry entry = first_level[w.bits & 0xFF];
    if (entry.length == 0 && entry.op < FieldPathCodec::kSecondLevelTables)
      entry = second_level[entry.op][(w.bits >> 8) & 511];
    if (static_cast<uint32_t>(entry.length) - 1u < w.count) [[likely]] {
      w.bits >>= entry.length;
      w.count -= entry.length;
      op = static_cast<FieldOp>(entry.op);
    } else {
      // The data's last bytes, or a code the tables leave to the tree walk.
      reader.set_window(w);
      op = read_op(codec, reader);
      if (!reader.ok()) [[unlikely]] {
        result.end = PathListEnd::PastEnd;
        result.count = count;
        return result;
      }
      w = reader.window();
    }
    if (op == FieldOp::EndOfPaths) break;
    if (count == capacity) [[unlikely]] {
      if (count == kMaxPathsPerList) {
        reader.set_window(w);
        result.end = PathListEnd::TooMany;
        result.count = count;
        return result;
      }
      paths.resize(std::min(capacity * 2, kMaxPathsPerList));
      out = paths.data();
      capacity = paths.size();
    }
    if (static_cast<uint8_t>(op) <= static_cast<uint8_t>(FieldOp::IncLast4)) [[likely]] {
      last.add(lo, hi, static_cast<uint64_t>(op) + 1);
    } else {
      FieldPath path;
      std::memcpy(static_cast<void*>(&path), &lo, 8);
      std::memcpy(reinterpret_cast<uint8_t*>(&path) + 8, &hi, 8);
      reader.set_window(w);
      if (!execute_field_op_slow(op, reader, path)) [[unlikely]] {
        result.end = PathListEnd::BadOp;
        result.count = count;
        result.bad_op = op;
        result.bad_path = path;
        return result;
      }
      if (!reader.ok()) [[unlikely]] {
        result.end = PathListEnd::PastEnd;
        result.count = count;
        return result;
      }
      w = reader.window();
      // Back into words through 16-bit loads: the op stored single components, and a wide load
      // of just-stored narrow values cannot be forwarded either. The empty asm keeps the
      // compiler from merging the loads into that wide one again.
      uint64_t c[8];
      for (size_t k = 0; k < FieldPath::kMaxComponents; ++k) {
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
  result.count = count;
  return result;
}

}  // namespace tessel::stream
