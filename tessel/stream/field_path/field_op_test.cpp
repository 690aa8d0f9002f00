/*
 * Checks how single field-path ops change a path, by running each table row through
 * execute_field_op and comparing the result. A row's lambda writes the op's operands with a
 * BitstreamWriter, operands() turns them into bytes, and a SliceReader over those bytes feeds the
 * op. Successful rows compare the whole path, including slots beyond `last`, and check that the
 * operands were used up. Other tests expect failure for paths that would leave the range of 1 to 7
 * components, and the reader's overflow flag for data that ends early.
 */
#include "tessel/stream/field_path/field_op.h"

#include <gtest/gtest.h>

#include <functional>

#include "tessel/stream/writer/bitstream_writer.h"

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;
using Operands = std::function<void(BitstreamWriter&)>;

// Zigzag mapping as the signed operands need it: the sign moves to bit 0, so small negative
// amounts stay small. -1 becomes 1, -2 becomes 3 and 3 becomes 6.
uint32_t zz(int32_t v) { return static_cast<uint32_t>((v << 1) ^ (v >> 31)); }

// Must call finish() itself, because `out` is returned while the writer is still alive. An empty
// function is skipped, since calling it would throw; the result then holds no operand bits.
Bytes operands(const Operands& write) {
  Bytes out;
  BitstreamWriter w(out);
  if (write) write(w);
  w.finish();
  return out;
}

// Builds the expected path after a pop or reset. of() would set `last` from the number of slots,
// but the ops leave old values behind, and equality sees them: with_last({1, 3, 3}, 1) is the path
// 1/3 with a stale 3 in slot 2.
FieldPath with_last(std::initializer_list<uint16_t> slots, uint8_t last) {
  FieldPath p = FieldPath::of(slots);
  p.last = last;
  return p;
}

// Components are 16-bit and wrap, so the start path's 65535 plus 1 gives index 0. Some ops add a
// fixed offset to what they read: IncLastFpPlus5 on 1 with operand 3 gives 1 + 3 + 5 = 9, and
// DeltaEachBits4 subtracts 7, so 5 with operand 0 becomes -2, stored as 65534.
TEST(FieldOp, EffectsTable) {
  struct Case {
    FieldOp op;
    FieldPath from;
    Operands write;
    FieldPath expected;  // compared over all seven slots
  };
  const Case cases[] = {
      {FieldOp::IncLast1, FieldPath{}, {}, with_last({0, 0, 0, 0, 0, 0, 0}, 0)},
      {FieldOp::IncLast1, FieldPath::of({1, 65535}), {}, FieldPath::of({1, 0})},
      {FieldOp::IncLast4, FieldPath::of({2, 5}), {}, FieldPath::of({2, 9})},
      {FieldOp::IncLastFpPlus5, FieldPath::of({1}), [](auto& w) { w.write_ubit_var_fp(3); }, FieldPath::of({9})},
      {FieldOp::PushZero, FieldPath::of({2}), {}, FieldPath::of({2, 0})},
      {FieldOp::IncLast1PushFp, FieldPath::of({2}), [](auto& w) { w.write_ubit_var_fp(17); }, FieldPath::of({3, 17})},
      {FieldOp::IncLastFpPushZero, FieldPath::of({2}), [](auto& w) { w.write_ubit_var_fp(4); }, FieldPath::of({6, 0})},
      {FieldOp::IncLastFpPlus2PushFpPlus1, FieldPath::of({2}),
       [](auto& w) { w.write_ubit_var_fp(1), w.write_ubit_var_fp(4); }, FieldPath::of({5, 5})},
      {FieldOp::IncLastBits3PushBits3, FieldPath::of({2}), [](auto& w) { w.write_bits(1, 3), w.write_bits(2, 3); },
       FieldPath::of({5, 3})},
      {FieldOp::IncLastBits4PushBits4, FieldPath::of({2}), [](auto& w) { w.write_bits(5, 4), w.write_bits(6, 4); },
       FieldPath::of({9, 7})},
      {FieldOp::PushFpTwice, FieldPath::of({2}), [](auto& w) { w.write_ubit_var_fp(1), w.write_ubit_var_fp(1000); },
       FieldPath::of({2, 1, 1000})},
      {FieldOp::PushBits5Thrice, FieldPath::of({2}),
       [](auto& w) { w.write_bits(1, 5), w.write_bits(2, 5), w.write_bits(31, 5); }, FieldPath::of({2, 1, 2, 31})},
      {FieldOp::IncLast1PushBits5Twice, FieldPath::of({2}), [](auto& w) { w.write_bits(4, 5), w.write_bits(9, 5); },
       FieldPath::of({3, 4, 9})},
      {FieldOp::IncLastUbvPushBits5Twice, FieldPath::of({2}),
       [](auto& w) { w.write_ubit_var(1), w.write_bits(4, 5), w.write_bits(9, 5); }, FieldPath::of({5, 4, 9})},
      {FieldOp::IncLastUbvPushFpThrice, FieldPath::of({2}),
       [](auto& w) { w.write_ubit_var(0), w.write_ubit_var_fp(1), w.write_ubit_var_fp(2), w.write_ubit_var_fp(3); },
       FieldPath::of({4, 1, 2, 3})},
      // Count first, then the increment; neither has an offset.
      {FieldOp::IncLastUbvPushFpN, FieldPath::of({2}),
       [](auto& w) { w.write_ubit_var(2), w.write_ubit_var(10), w.write_ubit_var_fp(7), w.write_ubit_var_fp(8); },
       FieldPath::of({12, 7, 8})},
      {FieldOp::IncLastUbvPushFpN, FieldPath::of({2, 3}), [](auto& w) { w.write_ubit_var(0), w.write_ubit_var(4); },
       FieldPath::of({2, 7})},
      {FieldOp::DeltaEachPlus1PushFpN, FieldPath::of({1, 2}),
       [](auto& w) {
         // Component 0 has its presence bit set: 1 + (-2) + 1 = 0. Component 1 has it clear and
         // stays 2, without the extra 1. Then comes a count of 1 and the pushed value 6.
         w.write_bit(true), w.write_var_u32(zz(-2)), w.write_bit(false), w.write_ubit_var(1), w.write_ubit_var_fp(6);
       },
       FieldPath::of({0, 2, 6})},
      {FieldOp::DeltaEachPlus1PushFpN, FieldPath::of({1, 2}),
       [](auto& w) { w.write_bit(false), w.write_bit(false), w.write_ubit_var(0); }, FieldPath::of({1, 2})},
      {FieldOp::PopIncLast1, FieldPath::of({1, 2, 3}), {}, with_last({1, 3, 3}, 1)},
      {FieldOp::PopIncLastFpPlus1, FieldPath::of({1, 2, 3}), [](auto& w) { w.write_ubit_var_fp(2); },
       with_last({1, 5, 3}, 1)},
      {FieldOp::ResetIncFirst1, FieldPath::of({1, 2, 3}), {}, with_last({2, 2, 3}, 0)},
      {FieldOp::ResetIncFirstFpPlus1, FieldPath::of({1, 2}), [](auto& w) { w.write_ubit_var_fp(5); },
       with_last({7, 2}, 0)},
      {FieldOp::ResetIncFirstBits3, FieldPath::of({1, 2}), [](auto& w) { w.write_bits(7, 3); }, with_last({9, 2}, 0)},
      {FieldOp::ResetIncFirstBits6, FieldPath::of({4, 1, 2, 3}), [](auto& w) { w.write_bits(5, 6); },
       with_last({10, 1, 2, 3}, 0)},
      {FieldOp::PopFpIncLast1, FieldPath::of({1, 2, 3}), [](auto& w) { w.write_ubit_var_fp(2); },
       with_last({2, 2, 3}, 0)},
      {FieldOp::PopFpDeltaLast, FieldPath::of({1, 2, 3}),
       [](auto& w) { w.write_ubit_var_fp(1), w.write_var_u32(zz(-1)); }, with_last({1, 1, 3}, 1)},
      {FieldOp::PopFpDeltaEach, FieldPath::of({1, 2, 3}),
       [](auto& w) {
         // The pop count comes first, so only the two components that remain have presence bits: 1
         // + 3 = 4 and 2 - 1 = 1. The popped 3 stays in slot 2.
         w.write_ubit_var_fp(1), w.write_bit(true), w.write_var_u32(zz(3)), w.write_bit(true), w.write_var_u32(zz(-1));
       },
       with_last({4, 1, 3}, 1)},
      {FieldOp::DeltaEach, FieldPath::of({2, 5}),
       [](auto& w) { w.write_bit(false), w.write_bit(true), w.write_var_u32(zz(2)); }, FieldPath::of({2, 7})},
      {FieldOp::IncParent1, FieldPath::of({1, 2, 3}), {}, FieldPath::of({1, 3, 3})},
      {FieldOp::DeltaEachBits4, FieldPath::of({5, 5}),
       [](auto& w) { w.write_bit(true), w.write_bits(0, 4), w.write_bit(true), w.write_bits(15, 4); },
       FieldPath::of({65534, 13})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << field_op_name(c.op) << " from " << c.from.display());
    const Bytes data = operands(c.write);
    SliceReader r(data);
    // The op works in place, so it gets a copy and the table row keeps its starting path.
    FieldPath path = c.from;
    ASSERT_TRUE(execute_field_op(c.op, r, path));
    EXPECT_TRUE(r.ok());
    // Compares all seven slots and `last`, so an op that cleared the slots it popped would fail
    // here even if the visible path were right.
    EXPECT_EQ(path, c.expected) << path.display() << " vs " << c.expected.display();
    // The operands are padded to a whole byte, so up to seven unused bits may be left over.
    EXPECT_LT(r.bits_remaining(), 8u) << "every operand was read";
  }
}

// Pushes fail when the new `last` would exceed 6: five components plus three, or one plus a count
// of 7. Pops fail when no component would remain, as with a pop of 3 from two. EndOfPaths also
// returns false, since it is no path change; a reading loop has to test for it before executing
// the op.
TEST(FieldOp, MalformedOpsAreDetected) {
  // Seven components, so `last` is already 6 and a single push is too many.
  const FieldPath full = FieldPath::of({1, 2, 3, 4, 5, 6, 7});
  const struct {
    const char* name;
    FieldOp op;
    FieldPath from;
    Operands write;
  } cases[] = {
      {"push onto 7 components", FieldOp::PushZero, full, {}},
      {"push three onto 5", FieldOp::PushFpThrice, FieldPath::of({1, 2, 3, 4, 5}),
       [](auto& w) { w.write_ubit_var_fp(0), w.write_ubit_var_fp(0), w.write_ubit_var_fp(0); }},
      {"push N past 7", FieldOp::IncLastUbvPushFpN, FieldPath::of({1}),
       [](auto& w) { w.write_ubit_var(7), w.write_ubit_var(0); }},
      {"delta-push N past 7", FieldOp::DeltaEachPlus1PushFpN, FieldPath::of({1}),
       [](auto& w) { w.write_bit(false), w.write_ubit_var(9); }},
      {"pop below the first", FieldOp::PopIncLast1, FieldPath::of({1}), {}},
      {"pop fp below the first", FieldOp::PopFpIncLast1, FieldPath::of({1, 2}),
       [](auto& w) { w.write_ubit_var_fp(3); }},
      {"pop fp huge", FieldOp::PopFpDeltaEach, full, [](auto& w) { w.write_ubit_var_fp(0x7FFFFFFF); }},
      {"parent of the first", FieldOp::IncParent1, FieldPath::of({1}), {}},
      {"end of paths", FieldOp::EndOfPaths, FieldPath::of({1}), {}},
      {"unknown op", static_cast<FieldOp>(40), FieldPath::of({1}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = operands(c.write);
    SliceReader r(data);
    FieldPath path = c.from;
    EXPECT_FALSE(execute_field_op(c.op, r, path));
    // Even after a failure `last` must stay within 0..6, because view() takes its length from it
    // and would otherwise reach past the array.
    EXPECT_LE(path.last, FieldPath::kMaxLast);
  }
}

TEST(FieldOp, OperandsPastTheEndSetTheReaderFlag) {
  // Three pushes need more operand bits than this byte can supply. The op's own result is dropped,
  // because running out of data is reported through the reader, which callers have to check
  // separately.
  const Bytes data{0x01};  // a field-path ubitvar prefix and nothing more
  SliceReader r(data);
  FieldPath path = FieldPath::of({1});
  (void)execute_field_op(FieldOp::PushFpThrice, r, path);
  EXPECT_TRUE(r.overflowed());
}

// Numbers outside the op range get the name "?" instead of failing. The weight is the raw table
// value, so it may be 0; the Huffman build counts such a weight as 1.
TEST(FieldOp, NamesAndWeights) {
  EXPECT_STREQ(field_op_name(FieldOp::IncLast1), "IncLast1");
  EXPECT_STREQ(field_op_name(FieldOp::DeltaEachBits4), "DeltaEachBits4");
  EXPECT_STREQ(field_op_name(static_cast<FieldOp>(77)), "?");
  EXPECT_EQ(field_op_weight(FieldOp::EndOfPaths), 25474u);
  EXPECT_EQ(field_op_weight(FieldOp::PushFpTwice), 0u);
}

}  // namespace
}  // namespace tessel::stream
