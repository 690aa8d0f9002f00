/*
 * Turns the difference between two field paths into one operation plus up to four operands and
 * writes them to a bit stream. game_op compares the depths, the leading components and the
 * increment at the level where the paths may differ, and yields a Choice or nothing.
 * write_path_step writes that Choice, or hands the step to write_transition when there is none.
 * game_op_for runs the same selection without writing. Nothing is kept between calls, so the
 * caller supplies the previous path as `from`.
 */
#include "tests/support/demo_builder/path_encoder.h"

#include <optional>

namespace vantora::testing {
namespace {

using tessel::stream::BitstreamWriter;
using tessel::stream::FieldOp;
using tessel::stream::FieldPath;

// Operands in the order the op reads them.
struct Operand {
  enum Kind : uint8_t { Fp, Ubv, Bits } kind;
  uint32_t value;
  uint32_t width = 0;  // Bits only
};

struct Choice {
  FieldOp op;
  // Four slots fit the largest case, an increment followed by three pushed components.
  Operand operands[4];
  int count = 0;
};

Choice choose(FieldOp op, std::initializer_list<Operand> operands = {}) {
  Choice c{op, {}, 0};
  for (const Operand& o : operands) c.operands[c.count++] = o;
  return c;
}
Operand fp(uint32_t v) { return {Operand::Fp, v}; }
Operand ubv(uint32_t v) { return {Operand::Ubv, v}; }
Operand bits(uint32_t v, uint32_t width) { return {Operand::Bits, v, width}; }

bool same_prefix(const FieldPath& a, const FieldPath& b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a.components[i] != b.components[i]) return false;
  return true;
}

// Increment of component i from `from` to `to`, modulo 2^16 as the reader adds.
uint32_t step(const FieldPath& from, const FieldPath& to, size_t i) {
  // The cast wraps negative differences: 65535 to 0 gives 1, and 5 to 3 gives 65534.
  return static_cast<uint16_t>(to.components[i] - from.components[i]);
}

std::optional<Choice> game_op(const FieldPath& f, const FieldPath& t) {
  const size_t l = f.last;
  const size_t m = t.last;
  // Components before the level being incremented must match, because none of the operations
  // chosen below can change them.
  if (m >= l && !same_prefix(f, t, l)) return std::nullopt;
  if (m < l && !same_prefix(f, t, m)) return std::nullopt;
  if (m == l) {
    const uint32_t d = step(f, t, l);
    // Relies on IncLast1 to IncLast4 having the values 0 to 3.
    if (d >= 1 && d <= 4) return choose(static_cast<FieldOp>(d - 1));
    if (d >= 5) return choose(FieldOp::IncLastFpPlus5, {fp(d - 5)});
    return std::nullopt;
  }
  if (m > l) {
    const uint32_t d = step(f, t, l);
    const uint32_t p1 = t.components[l + 1];
    if (m == l + 1) {
      if (d == 0) return p1 == 0 ? choose(FieldOp::PushZero) : choose(FieldOp::PushFp, {fp(p1)});
      if (d == 1) return p1 == 0 ? choose(FieldOp::IncLast1PushZero) : choose(FieldOp::IncLast1PushFp, {fp(p1)});
      if (p1 == 0) return choose(FieldOp::IncLastFpPushZero, {fp(d)});
      // Both operands are stored less their minimum so that they fit 3 bits: d 2..9 becomes 0..7
      // and p1 1..8 becomes 0..7. An increment of 3 with a push of 5 writes 1 and 4.
      if (d <= 9 && p1 <= 8) return choose(FieldOp::IncLastBits3PushBits3, {bits(d - 2, 3), bits(p1 - 1, 3)});
      return choose(FieldOp::IncLastFpPlus2PushFpPlus1, {fp(d - 2), fp(p1 - 1)});
    }
    if (m == l + 2 || m == l + 3) {
      const bool three = m == l + 3;
      // The increment operand, if there is one, precedes the pushed values: {1} to {9, 4, 5} has d
      // = 8 and writes 6, 4, 5.
      Choice c = d == 0   ? choose(three ? FieldOp::PushFpThrice : FieldOp::PushFpTwice)
                 : d == 1 ? choose(three ? FieldOp::IncLast1PushFpThrice : FieldOp::IncLast1PushFpTwice)
                          : choose(three ? FieldOp::IncLastUbvPushFpThrice : FieldOp::IncLastUbvPushFpTwice, {ubv(d - 2)});
      for (size_t i = l + 1; i <= m && c.count < 4; ++i) c.operands[c.count++] = fp(t.components[i]);
      return c;
    }
    return std::nullopt;
  }
  const uint32_t d = step(f, t, m);
  if (d == 0) return std::nullopt;
  // Tested before the pops, so a return to the top level is a reset from whatever depth. {3, 9} to
  // {50} has d = 47 and writes 46 in 6 bits.
  if (m == 0) {
    if (d == 1) return choose(FieldOp::ResetIncFirst1);
    if (d <= 8) return choose(FieldOp::ResetIncFirstBits3, {bits(d - 1, 3)});
    if (d <= 64) return choose(FieldOp::ResetIncFirstBits6, {bits(d - 1, 6)});
    return choose(FieldOp::ResetIncFirstFpPlus1, {fp(d - 1)});
  }
  if (l - m == 1) return d == 1 ? choose(FieldOp::PopIncLast1) : choose(FieldOp::PopIncLastFpPlus1, {fp(d - 1)});
  // The operand is the number of levels dropped: {1, 2, 3, 5} to {1, 3} writes 2. A deeper pop
  // with a larger increment has no operation here.
  if (d == 1) return choose(FieldOp::PopFpIncLast1, {fp(static_cast<uint32_t>(l - m))});
  return std::nullopt;
}

}  // namespace

std::optional<FieldOp> game_op_for(const FieldPath& from, const FieldPath& to) {
  // game_op indexes components by `last`, so both depths are bounded first.
  if (to.last > FieldPath::kMaxLast || from.last > FieldPath::kMaxLast) return std::nullopt;
  auto choice = game_op(from, to);
  if (!choice) return std::nullopt;
  return choice->op;
}

tessel::Status write_path_step(const tessel::stream::FieldPathCodec& codec, BitstreamWriter& writer,
                               const FieldPath& from, const FieldPath& to, PathEncoding encoding) {
  std::optional<Choice> choice;
  if (encoding == PathEncoding::GameOps && to.last <= FieldPath::kMaxLast && from.last <= FieldPath::kMaxLast)
    choice = game_op(from, to);
  // Reached with no choice for Transitions, for an overlong path and for a step that game_op
  // declines.
  if (!choice) return tessel::stream::write_transition(codec, writer, from, to);
  VANTORA_TRY(tessel::stream::write_op(codec, writer, choice->op));
  for (int i = 0; i < choice->count; ++i) {
    const Operand& o = choice->operands[i];
    switch (o.kind) {
      case Operand::Fp: writer.write_ubit_var_fp(o.value); break;
      case Operand::Ubv: writer.write_ubit_var(o.value); break;
      case Operand::Bits: writer.write_bits(o.value, o.width); break;
    }
  }
  return tessel::ok();
}

}  // namespace vantora::testing
