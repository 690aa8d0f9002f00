/*
 * Tests the Huffman code of the field-path ops from the tree up to whole lists of paths. The first
 * tests compare the tree, the code lengths and both decode table levels with each other, then ops
 * are written with write_op and read back with read_op at different bit offsets and at the end of
 * the data. The transition tests go one level higher: write_transition encodes the step between
 * two paths, and read_op followed by execute_field_op must rebuild the target. Since each step is
 * relative to the path before it, writer and reader must both begin at the start path.
 */
#include "tessel/stream/field_path/field_path_codec.h"

#include <gtest/gtest.h>

#include <random>

namespace tessel::stream {
namespace {

using Bytes = std::vector<uint8_t>;

// Code lengths of ops 0..39 as the op table states them.
constexpr uint8_t kExpectedLengths[kFieldOpCount] = {1,  4,  6,  8,  5,  12, 15, 8,  5,  8,  8,  4,  9, 16,
                                                     17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 16, 16, 9, 15,
                                                     16, 6,  9,  9,  8,  16, 16, 16, 11, 9,  10, 2};

// The lengths follow from the weights and the tie rule alone, so a change to either shows up here
// as a code that no longer fits existing streams.
TEST(FieldPathCodec, TreeGivesTheTabledCodeLengths) {
  const FieldPathCodec codec;
  for (size_t k = 0; k < kFieldOpCount; ++k) {
    SCOPED_TRACE(field_op_name(static_cast<FieldOp>(k)));
    EXPECT_EQ(codec.code(static_cast<FieldOp>(k)).length, kExpectedLengths[k]);
  }
  EXPECT_EQ(codec.code(FieldOp::IncLast1).bits, 0u) << "code 0";
  EXPECT_EQ(codec.code(FieldOp::EndOfPaths).bits, 1u) << "code 1, 0 in stream order";

  // The first merges, as the build rules order equal weights (higher number first).
  const auto& nodes = codec.nodes();
  // Each pair is {left, right}, and the node popped first goes left. The first eight merges join
  // leaves of weight 1 into nodes 40..47 of weight 2. Leaf 13 is then the last of weight 1, and
  // its partner is 47, the highest number among the nodes of weight 2.
  const std::pair<int, int> merges[] = {{35, 34}, {33, 28}, {25, 24}, {23, 22}, {21, 20},
                                        {19, 18}, {17, 16}, {15, 14}, {13, 47}};
  for (size_t i = 0; i < std::size(merges); ++i) {
    EXPECT_EQ(nodes[40 + i].left, merges[i].first) << "node " << 40 + i;
    EXPECT_EQ(nodes[40 + i].right, merges[i].second) << "node " << 40 + i;
  }
  // Node 48 joins leaf 13 (weight 1) and node 47 (weight 2).
  EXPECT_EQ(nodes[48].weight, 3u);
  EXPECT_EQ(nodes[FieldPathCodec::kRoot].weight, 97236u) << "sum of all weights, zeros counted as one";
}

// A code of length L fills the 2^(8 - L) first-level entries whose low L bits equal it, so the
// one-bit code of IncLast1 takes 128 of the 256.
TEST(FieldPathCodec, DecodeTableMatchesTheCodes) {
  const FieldPathCodec codec;
  size_t empty = 0;
  for (uint32_t idx = 0; idx < 256; ++idx) {
    const auto e = codec.decode_table()[idx];
    if (e.length == 0) {
      ++empty;
      continue;
    }
    const auto code = codec.code(static_cast<FieldOp>(e.op));
    EXPECT_EQ(code.length, e.length);
    EXPECT_EQ(idx & ((1u << e.length) - 1), code.bits) << idx;
  }
  // Equal to kSecondLevelTables: each 8-bit prefix of a longer code gets its own table, and none
  // is left without one.
  EXPECT_EQ(empty, 3u);
  // Each empty entry leads to a full second-level table of the codes that start with it.
  for (uint32_t idx = 0; idx < 256; ++idx) {
    const auto e = codec.decode_table()[idx];
    if (e.length != 0) continue;
    ASSERT_LT(e.op, FieldPathCodec::kSecondLevelTables);
    for (uint32_t rest = 0; rest < 512; ++rest) {
      const auto s = codec.second_level()[e.op][rest];
      // The stored length is that of the whole code, including the 8 bits already used as the
      // first index, because the reader skips it in one step. A length of 0 would be a gap in the
      // table.
      ASSERT_GT(s.length, 8u);
      const auto code = codec.code(static_cast<FieldOp>(s.op));
      EXPECT_EQ(code.length, s.length);
      // Puts the 17-bit lookahead together again, with the first-level index in the low 8 bits,
      // and compares as many bits as the code has.
      EXPECT_EQ((idx | rest << 8) & ((1u << s.length) - 1), code.bits);
    }
  }
  // Copies share the tables; a fresh build gives the same ones.
  const FieldPathCodec built = FieldPathCodec::build();
  const FieldPathCodec copy = codec;
  // Equal addresses show that the copy holds a reference to the same tables and did not duplicate
  // them.
  EXPECT_EQ(&copy.decode_table(), &codec.decode_table());
  for (size_t k = 0; k < kFieldOpCount; ++k) {
    EXPECT_EQ(built.code(static_cast<FieldOp>(k)).bits, codec.code(static_cast<FieldOp>(k)).bits);
  }
}

// read_op has two routes that must agree: the table lookup when enough bits are buffered, and
// read_op_slow near the end of the data. Running with and without trailing bits covers both.
TEST(FieldPathCodec, EveryOpRoundTripsAtEveryOffsetAndAtTheEndOfData) {
  const FieldPathCodec codec;
  for (size_t k = 0; k < kFieldOpCount; ++k) {
    const auto op = static_cast<FieldOp>(k);
    for (uint32_t offset = 0; offset < 8; ++offset) {
      for (bool trailing : {true, false}) {
        SCOPED_TRACE(testing::Message() << field_op_name(op) << " offset " << offset << " trailing " << trailing);
        Bytes data;
        {
          BitstreamWriter w(data);
          // Filler that moves the start of the code to each bit position within a byte; offset 0
          // writes nothing.
          w.write_bits(0x2A, offset);
          ASSERT_TRUE(write_op(codec, w, op).has_value());
          if (trailing) w.write_bits(0xFFFFFFFF, 32);  // table path; without it the last bits walk the tree
        }
        SliceReader r(data);
        r.skip_bits(offset);
        EXPECT_EQ(read_op(codec, r), op);
        EXPECT_TRUE(r.ok());
        // The lookahead spans 17 bits, but only the code's own length may be consumed, or the
        // operands that follow would be read from the wrong place.
        EXPECT_EQ(r.bit_position(), offset + codec.code(op).length);
      }
    }
  }
}

// Bits are taken from the low end of the byte, so 0x02 reads as 0, 1, 0. IncLast1 wraps the start
// path's 65535 to 0, and the five padding bits stay unread.
TEST(FieldPathCodec, ReadsTheSmallestPathList) {
  // Bits 0, then 1, 0: IncLast1 then EndOfPaths.
  const Bytes data{0x02};
  const FieldPathCodec codec;
  SliceReader r(data);
  FieldPath path;
  const FieldOp first = read_op(codec, r);
  ASSERT_EQ(first, FieldOp::IncLast1);
  ASSERT_TRUE(execute_field_op(first, r, path));
  EXPECT_EQ(path.display(), "0");
  EXPECT_EQ(read_op(codec, r), FieldOp::EndOfPaths);
  EXPECT_EQ(r.bit_position(), 3u);
  EXPECT_TRUE(r.ok());
}

TEST(FieldPathCodec, TruncatedCodeSetsTheFlag) {
  const FieldPathCodec codec;
  Bytes data;
  {
    BitstreamWriter w(data);
    ASSERT_TRUE(write_op(codec, w, FieldOp::PushFpTwice).has_value());  // 16 bits
  }
  // The code fills exactly two bytes, so this leaves its first 8 bits. They lead to an inner node
  // of the tree, and the walk has to ask for a bit that is not there.
  data.pop_back();
  SliceReader r(data);
  (void)read_op(codec, r);
  EXPECT_TRUE(r.overflowed());
  // With no data at all, even the one-bit code runs past the end.
  SliceReader empty;
  (void)read_op(codec, empty);
  EXPECT_TRUE(empty.overflowed());
}

using Script = std::function<void(const FieldPathCodec&, BitstreamWriter&)>;

// Expected values are written out by hand and compared as bytes, so both the op choice and the
// operand order are fixed. From the start path to 1000 the operand is 996, as 65535 + 996 + 5
// wraps to 1000. From 2/5 to 3 one component is popped and the change of +1 is written as zigzag
// 2.
TEST(FieldPathCodec, WriteTransitionChoosesTheDocumentedOps) {
  const FieldPathCodec codec;
  const struct {
    const char* name;
    FieldPath from, to;
    Script expected;
  } cases[] = {
      {"start to 0", FieldPath{}, FieldPath::of({0}),
       [](auto& c, auto& w) { (void)write_op(c, w, FieldOp::IncLast1); }},
      {"start to 3", FieldPath{}, FieldPath::of({3}),
       [](auto& c, auto& w) { (void)write_op(c, w, FieldOp::IncLast4); }},
      {"start to 4", FieldPath{}, FieldPath::of({4}),
       [](auto& c, auto& w) { (void)write_op(c, w, FieldOp::IncLastFpPlus5), w.write_ubit_var_fp(0); }},
      {"start to 1000", FieldPath{}, FieldPath::of({1000}),
       [](auto& c, auto& w) { (void)write_op(c, w, FieldOp::IncLastFpPlus5), w.write_ubit_var_fp(996); }},
      {"start to 3/1/2", FieldPath{}, FieldPath::of({3, 1, 2}),
       [](auto& c, auto& w) {
         (void)write_op(c, w, FieldOp::IncLastUbvPushFpN);
         // Two components to push, then the increment 4, since 65535 + 4 wraps to 3, then the
         // pushed values 1 and 2.
         w.write_ubit_var(2), w.write_ubit_var(4), w.write_ubit_var_fp(1), w.write_ubit_var_fp(2);
       }},
      {"2/5 to 2/6", FieldPath::of({2, 5}), FieldPath::of({2, 6}),
       [](auto& c, auto& w) {
         (void)write_op(c, w, FieldOp::DeltaEach), w.write_bit(false), w.write_bit(true), w.write_var_u32(2);
       }},
      {"2/5 to 3", FieldPath::of({2, 5}), FieldPath::of({3}),
       [](auto& c, auto& w) {
         (void)write_op(c, w, FieldOp::PopFpDeltaEach), w.write_ubit_var_fp(1), w.write_bit(true), w.write_var_u32(2);
       }},
      {"2 to 2/0/4", FieldPath::of({2}), FieldPath::of({2, 0, 4}),
       [](auto& c, auto& w) {
         (void)write_op(c, w, FieldOp::DeltaEachPlus1PushFpN), w.write_bit(false), w.write_ubit_var(2);
         // Pushed components are written as their plain values; only the components both paths
         // share are written as deltas.
         w.write_ubit_var_fp(0), w.write_ubit_var_fp(4);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes got, expected;
    {
      BitstreamWriter w(got);
      ASSERT_TRUE(write_transition(codec, w, c.from, c.to).has_value());
    }
    {
      // Both writers live in their own scope, so they are destroyed before the byte buffers are
      // compared.
      BitstreamWriter w(expected);
      c.expected(codec, w);
    }
    EXPECT_EQ(got, expected);
  }
}

TEST(FieldPathCodec, WriteFailuresAreReported) {
  const FieldPathCodec codec;
  Bytes out;
  BitstreamWriter w(out);
  // One past the last op. write_op has to test the number itself, because codec.code() takes it
  // modulo 40 and would return the code of op 0.
  const Status bad_op = write_op(codec, w, static_cast<FieldOp>(40));
  ASSERT_FALSE(bad_op.has_value());
  EXPECT_EQ(bad_op.error().display(), "IO error: field-path operation must exist in the Huffman tree");
  FieldPath eight = FieldPath::of({1});
  // Makes `last` invalid by hand, since of() never sets it above 6.
  eight.last = 7;
  const Status too_long = write_transition(codec, w, FieldPath::of({1}), eight);
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().kind(), ErrorKind::IoError);
  // Both checks run before the first write, so a failed call leaves the stream as it was and the
  // writer can still be used.
  EXPECT_EQ(w.bit_count(), 0u);
}

// Fills all seven slots, so those past `last` hold noise as well. The values 0 and 65535 are made
// frequent on purpose: they give the largest deltas, such as -65535, or -65536 with the bias of 1
// used when a path grows.
FieldPath random_path(std::mt19937& rng) {
  FieldPath p;
  p.last = static_cast<uint8_t>(rng() % 7);
  for (size_t i = 0; i < FieldPath::kMaxComponents; ++i) {
    const uint32_t pick = rng() % 4;
    p.components[i] = pick == 0   ? 0
                      : pick == 1 ? 65535
                      : pick == 2 ? static_cast<uint16_t>(rng() % 40)
                                  : static_cast<uint16_t>(rng());
  }
  return p;
}

// operator== would be too strict here: the slots past `last` are never sent, so the reader's
// leftovers there differ from the random ones in the expected path.
bool same_prefix(const FieldPath& a, const FieldPath& b) {
  if (a.last != b.last) return false;
  for (size_t i = 0; i <= a.last; ++i) {
    if (a.components[i] != b.components[i]) return false;
  }
  return true;
}

// Random lists of paths written as transitions and read back through the codec and ops.
TEST(FieldPathCodec, RandomTransitionListsRoundTrip) {
  const FieldPathCodec codec;
  // The fixed seed gives the same lists on each run, so a failing round can be repeated.
  std::mt19937 rng(20261219);
  for (int round = 0; round < 300; ++round) {
    std::vector<FieldPath> paths(1 + rng() % 40);
    for (auto& p : paths) p = random_path(rng);
    // About half the rounds start with 0..5, which covers the switch from IncLast1..4 to
    // IncLastFpPlus5 at index 4 when the first path has one component. The others use any 16-bit
    // value.
    paths[0].components[0] = static_cast<uint16_t>(rng() % 2 ? rng() % 6 : rng());  // from-start shapes
    Bytes data;
    {
      BitstreamWriter w(data);
      // Default construction gives the start path, the same state `current` has on the reading
      // side.
      FieldPath prev;
      for (const auto& p : paths) {
        ASSERT_TRUE(write_transition(codec, w, prev, p).has_value());
        prev = p;
      }
      ASSERT_TRUE(write_op(codec, w, FieldOp::EndOfPaths).has_value());
    }
    SliceReader r(data);
    // Carried from one path to the next and not reset, because each op changes the path left by
    // the one before.
    FieldPath current;
    for (size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "round " << round << " path " << i << " " << paths[i].display());
      const FieldOp op = read_op(codec, r);
      // Checked before the op is executed, since EndOfPaths makes execute_field_op return false.
      // It also catches a list that ends too early.
      ASSERT_NE(op, FieldOp::EndOfPaths);
      ASSERT_TRUE(execute_field_op(op, r, current));
      ASSERT_TRUE(same_prefix(current, paths[i])) << current.display();
    }
    // Finding the end marker exactly here shows that the last op consumed its operands and no
    // more.
    EXPECT_EQ(read_op(codec, r), FieldOp::EndOfPaths);
    EXPECT_TRUE(r.ok());
  }
}

}  // namespace
}  // namespace tessel::stream
