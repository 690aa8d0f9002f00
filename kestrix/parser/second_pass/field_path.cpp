#include "kestrix/parser/second_pass/field_path.h"

#include <algorithm>
#include <array>

#include "tessel/stream/field_path/field_path_codec.h"

namespace kestrix::second_pass {

using tessel::stream::SliceReader;

std::string FieldPath::debug() const {
  std::string out = "FieldPath { path: [";
  for (size_t i = 0; i < path.size(); ++i) {
    if (i != 0) out += ", ";
    out += std::to_string(path[i]);
  }
  out += "], last: ";
  out += std::to_string(last);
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
      for (size_t h = 0; h < (size_t{1} << free_bits); ++h) t[(h << code.length) | code.bits] = {op, code.length};
    }
    return t;
  }();
  return table;
}

namespace {

// The cursor while ops run: `last` as a signed index (-1: no component).
class Cursor {
 public:
  FieldPath value;
  int64_t last = 0;

  // Component arithmetic wraps like 32-bit two's complement.
  bool add(int64_t index, uint32_t delta) {
    if (index < 0 || index > 6) return false;
    value.path[index] = static_cast<int32_t>(static_cast<uint32_t>(value.path[index]) + delta);
    return true;
  }
  bool add_last(uint32_t delta) { return add(last, delta); }
  bool push(uint32_t x) {
    if (last + 1 > 6) return false;
    ++last;
    value.path[last] = static_cast<int32_t>(x);
    return true;
  }
  bool pop(uint64_t k) {
    for (uint64_t i = 0; i < k; ++i) {
      if (last < 0 || last > 6) return false;
      value.path[last] = 0;
      --last;
    }
    return true;
  }
  void pop_to_first() {
    for (int64_t i = 1; i <= last && i < 7; ++i) value.path[i] = 0;
    last = 0;
  }
  FieldPath snapshot() {
    value.last = last < 0 ? FieldPath::kNoComponent : static_cast<uint64_t>(last);
    return value;
  }
};

uint32_t fp(SliceReader& r) { return r.read_ubit_var_fp(); }
uint32_t ubv(SliceReader& r) { return r.read_ubit_var(); }
uint32_t bits(SliceReader& r, uint32_t n) { return static_cast<uint32_t>(r.read_bits(n)); }
uint32_t signed_var(SliceReader& r) { return static_cast<uint32_t>(r.read_var_i32()); }

template <typename Read>
bool push_n(Cursor& c, uint64_t n, Read read) {
  for (uint64_t i = 0; i < n; ++i)
    if (!c.push(read())) return false;
  return true;
}

// For i from 0 to last: a presence bit, then (when set) a value added to component i.
template <typename Read>
bool adjust_each(Cursor& c, SliceReader& r, Read read) {
  for (int64_t i = 0; i <= c.last; ++i) {
    if (r.read_bool()) {
      if (!c.add(i, read())) return false;
    }
  }
  return true;
}

// Applies op 0..38; false for an index outside 0..6.
bool apply(uint8_t op, Cursor& c, SliceReader& r) {
  switch (op) {
    case 0: return c.add_last(1);
    case 1: return c.add_last(2);
    case 2: return c.add_last(3);
    case 3: return c.add_last(4);
    case 4: return c.add_last(fp(r) + 5);
    case 5: return c.push(0);
    case 6: return c.push(fp(r));
    case 7: return c.add_last(1) && c.push(0);
    case 8: return c.add_last(1) && c.push(fp(r));
    case 9: return c.add_last(fp(r)) && c.push(0);
    case 10: {
      const uint32_t a = fp(r) + 2;
      if (!c.add_last(a)) return false;
      return c.push(fp(r) + 1);
    }
    case 11: {
      const uint32_t a = bits(r, 3) + 2;
      if (!c.add_last(a)) return false;
      return c.push(bits(r, 3) + 1);
    }
    case 12: {
      const uint32_t a = bits(r, 4) + 2;
      if (!c.add_last(a)) return false;
      return c.push(bits(r, 4) + 1);
    }
    case 13: return push_n(c, 2, [&] { return fp(r); });
    case 14: return push_n(c, 2, [&] { return bits(r, 5); });
    case 15: return push_n(c, 3, [&] { return fp(r); });
    case 16: return push_n(c, 3, [&] { return bits(r, 5); });
    case 17: return c.add_last(1) && push_n(c, 2, [&] { return fp(r); });
    case 18: return c.add_last(1) && push_n(c, 2, [&] { return bits(r, 5); });
    case 19: return c.add_last(1) && push_n(c, 3, [&] { return fp(r); });
    case 20: return c.add_last(1) && push_n(c, 3, [&] { return bits(r, 5); });
    case 21: return c.add_last(ubv(r) + 2) && push_n(c, 2, [&] { return fp(r); });
    case 22: return c.add_last(ubv(r) + 2) && push_n(c, 2, [&] { return bits(r, 5); });
    case 23: return c.add_last(ubv(r) + 2) && push_n(c, 3, [&] { return fp(r); });
    case 24: return c.add_last(ubv(r) + 2) && push_n(c, 3, [&] { return bits(r, 5); });
    case 25: {
      const uint32_t n = ubv(r);
      if (!c.add_last(ubv(r))) return false;
      const auto count = static_cast<int32_t>(n);
      return count <= 0 || push_n(c, static_cast<uint64_t>(count), [&] { return fp(r); });
    }
    case 26: {
      if (!adjust_each(c, r, [&] { return signed_var(r) + 1; })) return false;
      const uint32_t n = ubv(r);
      return push_n(c, n, [&] { return fp(r); });
    }
    case 27: return c.pop(1) && c.add_last(1);
    case 28: return c.pop(1) && c.add_last(fp(r) + 1);
    case 29: c.pop_to_first(); return c.add(0, 1);
    case 30: c.pop_to_first(); return c.add(0, fp(r) + 1);
    case 31: c.pop_to_first(); return c.add(0, bits(r, 3) + 1);
    case 32: c.pop_to_first(); return c.add(0, bits(r, 6) + 1);
    case 33: return c.pop(fp(r)) && c.add_last(1);
    case 34: return c.pop(fp(r)) && c.add_last(signed_var(r));
    case 35: return c.pop(fp(r)) && adjust_each(c, r, [&] { return signed_var(r); });
    case 36: return adjust_each(c, r, [&] { return signed_var(r); });
    case 37: return c.add(c.last - 1, 1);
    case 38: return adjust_each(c, r, [&] { return bits(r, 4) - 7; });
    default: return false;
  }
}

}  // namespace

Result<size_t> read_field_paths(std::span<const FieldPathLookupEntry> table, SliceReader& reader,
                                std::vector<FieldPath>& buffer) {
  if (table.size() < kFieldPathLookupSize) return DemoParserError(ErrorKind::MalformedMessage);
  Cursor cursor;
  // The last component lives in a register while the common op bumps it: a narrow store
  // into the cursor followed by the wide copy of the snapshot would stall the store buffer.
  int32_t head = cursor.value.path[0];
  size_t count = 0;
  // The ops whose codes are at most 8 bits long make up nearly every path; a 256-entry copy
  // of their part of the table stays in the first-level cache.
  static const std::array<FieldPathLookupEntry, 256> short_codes = [] {
    std::array<FieldPathLookupEntry, 256> t{};
    const FieldPathLookupTable& full = field_path_lookup_table();
    for (size_t i = 0; i < 256; ++i) t[i] = full[i].length <= 8 ? full[i] : FieldPathLookupEntry{0, 0};
    return t;
  }();
  // Tables are checked once (each parser object keeps its own copy of the standard one).
  thread_local const FieldPathLookupEntry* checked = nullptr;
  thread_local bool checked_standard = false;
  if (table.data() != checked) {
    checked = table.data();
    checked_standard = std::equal(short_codes.begin(), short_codes.end(), table.begin(),
                                  [](auto a, auto b) { return a.length == 0 || a == b; });
  }
  const bool standard_table = checked_standard;
  // The read position and the cursor's `last` live in locals, in registers: the stores into
  // the buffer may alias the reader's and the cursor's fields as far as the compiler knows,
  // which would reload them around every path. Both are handed back before anything that
  // takes the reader or the cursor runs.
  SliceReader::Window w = reader.window();
  int64_t last = cursor.last;
  FieldPath* out = buffer.data();
  size_t capacity = buffer.size();
  while (true) {
    uint64_t code;
    if (w.count >= 17 || w.refill_word()) [[likely]] {
      code = w.bits & 0x1FFFF;
    } else {
      // The data's last bytes: the reader pads them with zero bits.
      reader.set_window(w);
      code = reader.peek_bits(17);
      w = reader.window();
    }
    FieldPathLookupEntry entry = standard_table ? short_codes[code & 0xFF] : FieldPathLookupEntry{0, 0};
    if (entry.length == 0) entry = table[code];
    if (entry.length < w.count) [[likely]] {
      w.bits >>= entry.length;
      w.count -= entry.length;
    } else {
      reader.set_window(w);
      reader.skip_bits(entry.length);
      w = reader.window();
    }
    const bool was_in_range = last >= 0 && last <= 6;
    // The ops that only move the last component (by 1 to 4, or by a number and 5) make up
    // three quarters of the recordings' ops: they stay on the head in its register.
    if (entry.op <= 3 && was_in_range) {
      head = static_cast<int32_t>(static_cast<uint32_t>(head) + entry.op + 1u);
    } else if (entry.op == 4 && was_in_range) {
      reader.set_window(w);
      head = static_cast<int32_t>(static_cast<uint32_t>(head) + fp(reader) + 5u);
      w = reader.window();
    } else if (was_in_range && (entry.op == 9 || entry.op == 11 || entry.op == 21 || entry.op == 22)) {
      // The common ops that move the last component and then push one or two: the cursor's
      // memory takes only the components the head leaves.
      reader.set_window(w);
      uint32_t delta;
      std::array<uint32_t, 2> pushed{0, 0};
      uint32_t pushes = 1;
      switch (entry.op) {
        case 9: delta = fp(reader); break;
        case 11:
          delta = bits(reader, 3) + 2;
          pushed[0] = bits(reader, 3) + 1;
          break;
        case 21:
          delta = ubv(reader) + 2;
          pushed = {fp(reader), fp(reader)};
          pushes = 2;
          break;
        default:
          delta = ubv(reader) + 2;
          pushed = {bits(reader, 5), bits(reader, 5)};
          pushes = 2;
          break;
      }
      w = reader.window();
      if (last + pushes > 6) return DemoParserError(ErrorKind::IllegalPathOp);
      cursor.value.path[last] = static_cast<int32_t>(static_cast<uint32_t>(head) + delta);
      if (pushes == 2) cursor.value.path[++last] = static_cast<int32_t>(pushed[0]);
      ++last;
      head = static_cast<int32_t>(pushed[pushes - 1]);
    } else if (entry.op == 36 && was_in_range) {
      // A signed change to any component: through the cursor's memory, but without the switch.
      cursor.value.path[last] = head;
      cursor.last = last;
      reader.set_window(w);
      (void)adjust_each(cursor, reader, [&] { return signed_var(reader); });  // indexes 0..last are valid
      w = reader.window();
      head = cursor.value.path[last];
    } else {
      if (entry.op == 39) {
        reader.set_window(w);
        return count;
      }
      if (entry.op > 39) {
        reader.set_window(w);
        return DemoParserError(ErrorKind::UnknownPathOP);
      }
      if (was_in_range) cursor.value.path[last] = head;
      cursor.last = last;
      reader.set_window(w);
      if (!apply(entry.op, cursor, reader)) return DemoParserError(ErrorKind::IllegalPathOp);
      w = reader.window();
      last = cursor.last;
      head = last >= 0 && last <= 6 ? cursor.value.path[last] : 0;
    }
    if (count >= capacity) {
      if (count >= kMaxRecordedPaths) {
        reader.set_window(w);
        return DemoParserError(ErrorKind::VectorResizeFailure);
      }
      buffer.emplace_back();
      out = buffer.data();
      capacity = buffer.size();
    }
    // Copied straight into the buffer (no temporary), the head patched in afterwards.
    FieldPath& path = out[count];
    path.path = cursor.value.path;
    path.last = last < 0 ? FieldPath::kNoComponent : static_cast<uint64_t>(last);
    if (last >= 0 && last <= 6) path.path[last] = head;
    ++count;
  }
}

}  // namespace kestrix::second_pass
