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

// Component i and `last` read and written in the two words.
uint32_t last_of(uint64_t hi) { return static_cast<uint32_t>((hi >> 48) & 0xFF); }
uint32_t component(uint64_t lo, uint64_t hi, uint32_t i) {
  return static_cast<uint16_t>(i < 4 ? lo >> (16 * i) : hi >> (16 * (i - 4)));
}
void set_component(uint64_t& lo, uint64_t& hi, uint32_t i, uint32_t value) {
  uint64_t& word = i < 4 ? lo : hi;
  const uint32_t shift = 16 * (i < 4 ? i : i - 4);
  word = (word & ~(uint64_t{0xFFFF} << shift)) | (uint64_t{value & 0xFFFFu} << shift);
}
void set_last(uint64_t& hi, uint32_t last) { hi = (hi & ~(uint64_t{0xFF} << 48)) | (uint64_t{last} << 48); }

// The path being built: the words hold every component but the last, which lives in `head`
// (its slot in the words is stale), and `last`. IncLast ops then cost one addition, and a
// path is stored as the two words with the head written over its slot.
struct Cursor {
  uint64_t lo = 0, hi = 0;
  uint32_t head = 0;
  uint32_t last = 0;

  static Cursor from(const FieldPath& path) {
    Cursor c;
    std::memcpy(&c.lo, &path, 8);
    std::memcpy(&c.hi, reinterpret_cast<const uint8_t*>(&path) + 8, 8);
    c.last = last_of(c.hi);
    c.head = component(c.lo, c.hi, c.last);
    return c;
  }
  FieldPath path() const {
    FieldPath p;
    store(p);
    return p;
  }
  void store(FieldPath& p) const {
    std::memcpy(static_cast<void*>(&p), &lo, 8);
    std::memcpy(reinterpret_cast<uint8_t*>(&p) + 8, &hi, 8);
    p.components[last] = static_cast<uint16_t>(head);
  }
  // c[last] += amount, then push each value (the caller checked that they fit).
  void add_and_push(uint32_t amount, uint32_t first, uint32_t second, uint32_t pushes) {
    set_component(lo, hi, last, head + amount);
    if (pushes == 2) set_component(lo, hi, ++last, first);
    ++last;
    set_last(hi, last);
    head = pushes == 2 ? second : first;
  }
};

// The common ops past IncLast4, their operands read through the reader: the move by a
// field-path number and 5, the moves with one or two pushes and the signed move of every
// component. False for any other op, or when the pushes would not fit (the general route
// then reports the op); nothing is read then.
bool apply_common_op(FieldOp op, SliceReader& r, Cursor& c) {
  switch (op) {
    case FieldOp::IncLastFpPlus5: c.head += r.read_ubit_var_fp() + 5; return true;
    case FieldOp::IncLastFpPushZero:
      if (c.last >= FieldPath::kMaxLast) return false;
      c.add_and_push(r.read_ubit_var_fp(), 0, 0, 1);
      return true;
    case FieldOp::IncLastBits3PushBits3: {
      if (c.last >= FieldPath::kMaxLast) return false;
      const uint32_t amount = static_cast<uint32_t>(r.read_bits(3)) + 2;
      c.add_and_push(amount, static_cast<uint32_t>(r.read_bits(3)) + 1, 0, 1);
      return true;
    }
    case FieldOp::IncLastUbvPushFpTwice: {
      if (c.last + 2 > FieldPath::kMaxLast) return false;
      const uint32_t amount = r.read_ubit_var() + 2;
      const uint32_t first = r.read_ubit_var_fp();
      c.add_and_push(amount, first, r.read_ubit_var_fp(), 2);
      return true;
    }
    case FieldOp::IncLastUbvPushBits5Twice: {
      if (c.last + 2 > FieldPath::kMaxLast) return false;
      const uint32_t amount = r.read_ubit_var() + 2;
      const auto first = static_cast<uint32_t>(r.read_bits(5));
      c.add_and_push(amount, first, static_cast<uint32_t>(r.read_bits(5)), 2);
      return true;
    }
    case FieldOp::DeltaEach:
      set_component(c.lo, c.hi, c.last, c.head);
      for (uint32_t i = 0; i <= c.last; ++i) {
        if (r.read_bool())
          set_component(c.lo, c.hi, i, component(c.lo, c.hi, i) + static_cast<uint32_t>(r.read_var_i32()));
      }
      c.head = component(c.lo, c.hi, c.last);
      return true;
    default: return false;
  }
}

PathListRead ended(PathListEnd end, size_t count) {
  PathListRead r;
  r.end = end;
  r.count = count;
  return r;
}

}  // namespace

// The read position lives in a local window, in registers: through the reader it would be
// stored and reloaded around every path written (a path store may alias it as far as the
// compiler knows). Ops whose code is in the lookahead are decoded here; IncLast1..4 (most of
// the ops of game deltas) move the head, the other common ones edit the cursor with operands
// read through the reader, and the rest take the general route (execute_field_op_slow on a
// path in memory).
PathListRead read_path_list(const FieldPathCodec& codec, SliceReader& reader, std::vector<FieldPath>& paths) {
  if (!reader.ok()) return ended(PathListEnd::PastEnd, 0);
  if (paths.empty()) paths.resize(64);
  FieldPath* out = paths.data();
  size_t capacity = paths.size();
  Cursor cursor = Cursor::from(FieldPath::start());
  const auto& first_level = codec.decode_table();
  const auto& second_level = codec.second_level();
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
      if (!reader.ok()) [[unlikely]] return ended(PathListEnd::PastEnd, count);
      w = reader.window();
    }
    if (op == FieldOp::EndOfPaths) break;
    if (count == capacity) [[unlikely]] {
      if (count == kMaxPathsPerList) {
        reader.set_window(w);
        return ended(PathListEnd::TooMany, count);
      }
      paths.resize(std::min(capacity * 2, kMaxPathsPerList));
      out = paths.data();
      capacity = paths.size();
    }
    if (static_cast<uint8_t>(op) <= static_cast<uint8_t>(FieldOp::IncLast4)) [[likely]] {
      cursor.head += static_cast<uint32_t>(op) + 1;
    } else {
      reader.set_window(w);
      if (!apply_common_op(op, reader, cursor)) {
        FieldPath path = cursor.path();
        if (!execute_field_op_slow(op, reader, path)) [[unlikely]] {
          PathListRead bad = ended(PathListEnd::BadOp, count);
          bad.bad_op = op;
          bad.bad_path = path;
          return bad;
        }
        cursor = Cursor::from(path);
      }
      if (!reader.ok()) [[unlikely]] return ended(PathListEnd::PastEnd, count);
      w = reader.window();
    }
    cursor.store(out[count]);
    ++count;
  }
  reader.set_window(w);
  return ended(PathListEnd::Done, count);
}

}  // namespace tessel::stream
