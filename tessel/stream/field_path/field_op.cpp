/*
 * Carries out the field-path operations and holds the table of their names and weights.
 * execute_field_op_slow wraps the caller's path in a PathEditor, which edits it in place and
 * records a push or pop that would leave the allowed depth. Operands come from the bit stream in a
 * fixed order, so the order of reads within a case is part of the format. A failed edit does not
 * undo earlier ones, which is why the path is unusable after a false result.
 */
#include "tessel/stream/field_path/field_op.h"

namespace tessel::stream {

namespace {

struct OpInfo {
  const char* name;
  uint32_t weight;
};

// Indexed by op number, so the rows must keep the order of FieldOp: row 5 is PushZero, op 5. A
// dropped row would still compile, shift the rows after it and leave the last name null.
constexpr OpInfo kOps[kFieldOpCount] = {
    {"IncLast1", 36271},
    {"IncLast2", 10334},
    {"IncLast3", 1375},
    {"IncLast4", 646},
    {"IncLastFpPlus5", 4128},
    {"PushZero", 35},
    {"PushFp", 3},
    {"IncLast1PushZero", 521},
    {"IncLast1PushFp", 2942},
    {"IncLastFpPushZero", 560},
    {"IncLastFpPlus2PushFpPlus1", 471},
    {"IncLastBits3PushBits3", 10530},
    {"IncLastBits4PushBits4", 251},
    {"PushFpTwice", 0},
    {"PushBits5Twice", 0},
    {"PushFpThrice", 0},
    {"PushBits5Thrice", 0},
    {"IncLast1PushFpTwice", 0},
    {"IncLast1PushBits5Twice", 0},
    {"IncLast1PushFpThrice", 0},
    {"IncLast1PushBits5Thrice", 0},
    {"IncLastUbvPushFpTwice", 0},
    {"IncLastUbvPushBits5Twice", 0},
    {"IncLastUbvPushFpThrice", 0},
    {"IncLastUbvPushBits5Thrice", 0},
    {"IncLastUbvPushFpN", 0},
    {"DeltaEachPlus1PushFpN", 310},
    {"PopIncLast1", 2},
    {"PopIncLastFpPlus1", 0},
    {"ResetIncFirst1", 1837},
    {"ResetIncFirstFpPlus1", 149},
    {"ResetIncFirstBits3", 300},
    {"ResetIncFirstBits6", 634},
    {"PopFpIncLast1", 0},
    {"PopFpDeltaLast", 0},
    {"PopFpDeltaEach", 1},
    {"DeltaEach", 76},
    {"IncParent1", 271},
    {"DeltaEachBits4", 99},
    {"EndOfPaths", 25474},
};

// Path edits with the format's bounds: components wrap modulo 2^16, `last` stays in 0..6.
struct PathEditor {
  // Refers to the caller's path, so edits show there at once, and cases may mix e.p and path
  // freely.
  FieldPath& p;
  bool ok = true;

  // The sum is formed in 64 bits and then cut to 16: 2 plus -3 is -1 and is stored as 65535.
  void add(size_t i, int64_t amount) { p.components[i] = static_cast<uint16_t>(p.components[i] + amount); }
  void add_last(int64_t amount) { add(p.last, amount); }
  // On a full path nothing is written; only ok is cleared, so the index stays inside the array.
  void push(uint32_t value) {
    if (p.last >= FieldPath::kMaxLast) {
      ok = false;
      return;
    }
    ++p.last;
    p.components[p.last] = static_cast<uint16_t>(value);
  }
  // Popping `last` components is the limit, as component 0 has to remain. A refused pop leaves
  // `last` alone, so an add_last after it still hits a valid component.
  void pop(uint32_t count) {
    if (count > p.last) {
      ok = false;
      return;
    }
    p.last = static_cast<uint8_t>(p.last - count);
  }
};

void push_fp(PathEditor& e, SliceReader& r, uint32_t times) {
  // Stops at the first refused push, so no further operands are read for a path that is already
  // bad.
  for (uint32_t k = 0; k < times && e.ok; ++k) e.push(r.read_ubit_var_fp());
}

void push_bits5(PathEditor& e, SliceReader& r, uint32_t times) {
  for (uint32_t k = 0; k < times && e.ok; ++k) e.push(static_cast<uint32_t>(r.read_bits(5)));
}

// For every component 0..last one presence bit; a set bit adds Z (+ plus_one).
void delta_each_zigzag(PathEditor& e, SliceReader& r, int64_t plus_one) {
  // `last` does not change in the loop, so the number of presence bits is the depth on entry plus
  // one.
  for (size_t i = 0; i <= e.p.last; ++i) {
    if (r.read_bool()) e.add(i, static_cast<int64_t>(r.read_var_i32()) + plus_one);
  }
}

}  // namespace

// Returns the success of the edits only. Cases that combine steps with a comma rely on its
// left-to-right order, for both the edits and the reads.
bool execute_field_op_slow(FieldOp op, SliceReader& r, FieldPath& path) {
  PathEditor e{path};
  switch (op) {
    case FieldOp::IncLast1: e.add_last(1); break;
    case FieldOp::IncLast2: e.add_last(2); break;
    case FieldOp::IncLast3: e.add_last(3); break;
    case FieldOp::IncLast4: e.add_last(4); break;
    case FieldOp::IncLastFpPlus5: e.add_last(int64_t{r.read_ubit_var_fp()} + 5); break;
    case FieldOp::PushZero: e.push(0); break;
    case FieldOp::PushFp: push_fp(e, r, 1); break;
    // The increment must come before the push, which moves `last`: 3/1 becomes 3/2/0, not 3/1/1.
    case FieldOp::IncLast1PushZero: e.add_last(1), e.push(0); break;
    case FieldOp::IncLast1PushFp: e.add_last(1), push_fp(e, r, 1); break;
    case FieldOp::IncLastFpPushZero: e.add_last(r.read_ubit_var_fp()), e.push(0); break;
    case FieldOp::IncLastFpPlus2PushFpPlus1: {
      // The first operand belongs to the increment and the second to the push; separate statements
      // fix that order.
      e.add_last(int64_t{r.read_ubit_var_fp()} + 2);
      e.push(r.read_ubit_var_fp() + 1);
      break;
    }
    case FieldOp::IncLastBits3PushBits3: {
      // Three bits give an increment of 2..9 and a pushed value of 1..8.
      e.add_last(static_cast<int64_t>(r.read_bits(3)) + 2);
      e.push(static_cast<uint32_t>(r.read_bits(3)) + 1);
      break;
    }
    case FieldOp::IncLastBits4PushBits4: {
      // Same shape with four bits: an increment of 2..17 and a pushed value of 1..16.
      e.add_last(static_cast<int64_t>(r.read_bits(4)) + 2);
      e.push(static_cast<uint32_t>(r.read_bits(4)) + 1);
      break;
    }
    case FieldOp::PushFpTwice: push_fp(e, r, 2); break;
    case FieldOp::PushBits5Twice: push_bits5(e, r, 2); break;
    case FieldOp::PushFpThrice: push_fp(e, r, 3); break;
    case FieldOp::PushBits5Thrice: push_bits5(e, r, 3); break;
    case FieldOp::IncLast1PushFpTwice: e.add_last(1), push_fp(e, r, 2); break;
    case FieldOp::IncLast1PushBits5Twice: e.add_last(1), push_bits5(e, r, 2); break;
    case FieldOp::IncLast1PushFpThrice: e.add_last(1), push_fp(e, r, 3); break;
    case FieldOp::IncLast1PushBits5Thrice: e.add_last(1), push_bits5(e, r, 3); break;
    case FieldOp::IncLastUbvPushFpTwice: e.add_last(int64_t{r.read_ubit_var()} + 2), push_fp(e, r, 2); break;
    case FieldOp::IncLastUbvPushBits5Twice: e.add_last(int64_t{r.read_ubit_var()} + 2), push_bits5(e, r, 2); break;
    case FieldOp::IncLastUbvPushFpThrice: e.add_last(int64_t{r.read_ubit_var()} + 2), push_fp(e, r, 3); break;
    case FieldOp::IncLastUbvPushBits5Thrice: e.add_last(int64_t{r.read_ubit_var()} + 2), push_bits5(e, r, 3); break;
    case FieldOp::IncLastUbvPushFpN: {
      const uint32_t n = r.read_ubit_var();  // the count comes first, then the increment
      // Added as read, without the + 2 of the four cases above.
      e.add_last(r.read_ubit_var());
      // A count that cannot fit is refused before any of its operands are read. With `last` at 4
      // and a limit of 6, n may be at most 2.
      if (n > static_cast<uint32_t>(FieldPath::kMaxLast - path.last)) return false;
      push_fp(e, r, n);
      break;
    }
    case FieldOp::DeltaEachPlus1PushFpN: {
      // The deltas go to the components present now; those pushed afterwards keep their values as
      // read.
      delta_each_zigzag(e, r, 1);
      const uint32_t n = r.read_ubit_var();
      if (n > static_cast<uint32_t>(FieldPath::kMaxLast - path.last)) return false;
      push_fp(e, r, n);
      break;
    }
    // With 3/1/4, the pop drops the 4 and the increment then applies to the new last component,
    // giving 3/2.
    case FieldOp::PopIncLast1: e.pop(1), e.add_last(1); break;
    case FieldOp::PopIncLastFpPlus1: e.pop(1), e.add_last(int64_t{r.read_ubit_var_fp()} + 1); break;
    // Component 0 keeps its value and is counted up: 3/1/4 becomes 4. The deeper components stay
    // in the array but are out of use until a push overwrites them.
    case FieldOp::ResetIncFirst1: path.last = 0, e.add(0, 1); break;
    case FieldOp::ResetIncFirstFpPlus1: path.last = 0, e.add(0, int64_t{r.read_ubit_var_fp()} + 1); break;
    case FieldOp::ResetIncFirstBits3: path.last = 0, e.add(0, static_cast<int64_t>(r.read_bits(3)) + 1); break;
    case FieldOp::ResetIncFirstBits6: path.last = 0, e.add(0, static_cast<int64_t>(r.read_bits(6)) + 1); break;
    // A count of 0 is valid and leaves the depth unchanged.
    case FieldOp::PopFpIncLast1: e.pop(r.read_ubit_var_fp()), e.add_last(1); break;
    case FieldOp::PopFpDeltaLast: e.pop(r.read_ubit_var_fp()), e.add_last(r.read_var_i32()); break;
    case FieldOp::PopFpDeltaEach: {
      e.pop(r.read_ubit_var_fp());
      // After a refused pop the depth is wrong, so reading presence bits for it would be
      // pointless.
      if (e.ok) delta_each_zigzag(e, r, 0);
      break;
    }
    case FieldOp::DeltaEach: delta_each_zigzag(e, r, 0); break;
    case FieldOp::IncParent1: {
      // Without this check the index last - 1 would wrap around to a huge value.
      if (path.last == 0) return false;  // there is no parent component
      e.add(path.last - 1, 1);
      break;
    }
    case FieldOp::DeltaEachBits4: {
      for (size_t i = 0; i <= path.last; ++i) {
        // Four bits minus 7 give a delta of -7..8.
        if (r.read_bool()) e.add(i, static_cast<int64_t>(r.read_bits(4)) - 7);
      }
      break;
    }
    // Ends the list of paths and edits nothing, so a caller has to recognise it before executing.
    case FieldOp::EndOfPaths:
      return false;
  }
  // A number above 39 matches no case and arrives here with ok still true; the range test turns it
  // into a failure.
  return e.ok && static_cast<size_t>(op) < kFieldOpCount;
}

const char* field_op_name(FieldOp op) {
  // The cast from an enum accepts any byte value, so the index is checked before the table is
  // read.
  const auto k = static_cast<size_t>(op);
  return k < kFieldOpCount ? kOps[k].name : "?";
}

uint32_t field_op_weight(FieldOp op) {
  const auto k = static_cast<size_t>(op);
  return k < kFieldOpCount ? kOps[k].weight : 0;
}

}  // namespace tessel::stream
