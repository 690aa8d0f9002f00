// Every step the path encoder writes reads back, through the codec's reader and the field-op
// interpreter, as the path that was meant, with the operation the game's encoder would pick.
#include "tests/support/demo_builder/path_encoder.h"

#include <gtest/gtest.h>

#include <optional>

#include "tessel/stream/field_path/field_op.h"
#include "tessel/stream/reader/slice_reader.h"

namespace vantora::testing {
namespace {

using tessel::stream::FieldOp;
using tessel::stream::FieldPath;

// Writes each step of `paths` from the start path, then reads the ops back.
std::vector<FieldPath> round_trip(const std::vector<FieldPath>& paths, PathEncoding encoding, uint64_t* bit_count = nullptr) {
  tessel::stream::FieldPathCodec codec;
  std::vector<uint8_t> bytes;
  {
    // The inner scope destroys the writer before the bytes are read, because the last partial byte
    // is finished only then.
    tessel::stream::BitstreamWriter w(bytes);
    // The default path counts as standing just before field 0: its first component acts as 65535,
    // so going to {0} is an increment of 1. The reading side below starts from the same default.
    FieldPath from;
    for (const FieldPath& to : paths) {
      EXPECT_TRUE(write_path_step(codec, w, from, to, encoding).has_value());
      // Steps are relative, so the path just written becomes the base of the next one, as `path`
      // does when reading.
      from = to;
    }
    // The terminator tells the read loop where the list ends; the padding of the last byte could
    // otherwise be taken for another operation.
    EXPECT_TRUE(tessel::stream::write_op(codec, w, FieldOp::EndOfPaths).has_value());
    if (bit_count) *bit_count = w.bit_count();
  }
  std::vector<FieldPath> out;
  tessel::stream::SliceReader r(bytes);
  FieldPath path;
  // Allows one read more than there are paths, for the terminator. If that is missing, the loop
  // still stops, and the surplus path makes the size check in expect_same_paths fail.
  for (size_t guard = 0; guard <= paths.size(); ++guard) {
    const FieldOp op = tessel::stream::read_op(codec, r);
    if (op == FieldOp::EndOfPaths) break;
    // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
    EXPECT_TRUE(tessel::stream::execute_field_op(op, r, path));
    out.push_back(path);
  }
  EXPECT_TRUE(r.ok());
  return out;
}

// Compares the depth and the components up to it; whatever a path holds beyond `last` is not part
// of its value and is ignored.
void expect_same_paths(const std::vector<FieldPath>& expected, const std::vector<FieldPath>& actual) {
  // Fatal because the loop indexes `actual` by the size of `expected`. It leaves this helper, not
  // the calling test.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].last, expected[i].last) << "path " << i;
    for (size_t c = 0; c <= expected[i].last; ++c)
      EXPECT_EQ(actual[i].components[c], expected[i].components[c]) << "path " << i << " component " << c;
  }
}

// Checks the selection by itself, then writes a single step in both encodings and replays it from
// the case's starting path.
TEST(PathEncoder, PicksTheGamesShortOperations) {
  struct Case {
    const char* name;
    FieldPath from;
    FieldPath to;
    // Empty where no short operation fits and the step becomes a transition.
    std::optional<FieldOp> op;
  };
  // Cases sit on both sides of the selection limits. From the default path, {3} is an increment of
  // 4 and takes IncLast4, while {4} is 5 and takes IncLastFpPlus5 with operand 0. {2, 5} to {3, 7}
  // gets no operation because the component before the last differs, and {1} to {1, 1, 1, 1, 1}
  // because it pushes four levels.
  const Case cases[] = {
      {"first field", FieldPath{}, FieldPath::of({0}), FieldOp::IncLast1},
      {"fourth field", FieldPath{}, FieldPath::of({3}), FieldOp::IncLast4},
      {"far first field", FieldPath{}, FieldPath::of({4}), FieldOp::IncLastFpPlus5},
      {"first element", FieldPath{}, FieldPath::of({0, 0}), FieldOp::IncLast1PushZero},
      {"small increment and push", FieldPath{}, FieldPath::of({2, 5}), FieldOp::IncLastBits3PushBits3},
      {"next element", FieldPath::of({2, 5}), FieldPath::of({2, 6}), FieldOp::IncLast1},
      {"wrapping increment", FieldPath::of({1, 65535}), FieldPath::of({1, 0}), FieldOp::IncLast1},
      {"pop and next", FieldPath::of({1, 2, 5}), FieldPath::of({1, 3}), FieldOp::PopIncLast1},
      {"back to the top: reset is shorter than pop", FieldPath::of({2, 5}), FieldPath::of({3}), FieldOp::ResetIncFirst1},
      {"pop and skip", FieldPath::of({2, 5, 1}), FieldPath::of({2, 9}), FieldOp::PopIncLastFpPlus1},
      {"pop two and next", FieldPath::of({1, 2, 5}), FieldPath::of({2}), FieldOp::ResetIncFirst1},
      {"pop two deep", FieldPath::of({1, 2, 3, 5}), FieldPath::of({1, 3}), FieldOp::PopFpIncLast1},
      {"reset by 3", FieldPath::of({1, 2, 3}), FieldPath::of({4}), FieldOp::ResetIncFirstBits3},
      {"reset by 47", FieldPath::of({3, 9}), FieldPath::of({50}), FieldOp::ResetIncFirstBits6},
      {"reset by 97", FieldPath::of({3, 9}), FieldPath::of({100}), FieldOp::ResetIncFirstFpPlus1},
      {"push zero", FieldPath::of({1, 2}), FieldPath::of({1, 2, 0}), FieldOp::PushZero},
      {"push", FieldPath::of({1, 2}), FieldPath::of({1, 2, 7}), FieldOp::PushFp},
      {"inc and push", FieldPath::of({1}), FieldPath::of({2, 7}), FieldOp::IncLast1PushFp},
      {"skip and push zero", FieldPath::of({1}), FieldPath::of({40, 0}), FieldOp::IncLastFpPushZero},
      {"skip and push", FieldPath::of({1}), FieldPath::of({40, 20}), FieldOp::IncLastFpPlus2PushFpPlus1},
      {"push twice", FieldPath::of({1}), FieldPath::of({1, 4, 5}), FieldOp::PushFpTwice},
      {"inc, push twice", FieldPath::of({1, 2}), FieldPath::of({1, 3, 4, 5}), FieldOp::IncLast1PushFpTwice},
      {"skip, push twice", FieldPath::of({1}), FieldPath::of({9, 4, 5}), FieldOp::IncLastUbvPushFpTwice},
      {"push thrice", FieldPath::of({1}), FieldPath::of({1, 0, 0, 0}), FieldOp::PushFpThrice},
      {"inc, push thrice", FieldPath::of({1}), FieldPath::of({2, 1, 2, 3}), FieldOp::IncLast1PushFpThrice},
      {"skip, push thrice", FieldPath::of({1}), FieldPath::of({7, 1, 2, 3}), FieldOp::IncLastUbvPushFpThrice},
      {"sibling of a parent: transition", FieldPath::of({2, 5}), FieldPath::of({3, 7}), std::nullopt},
      {"push four: transition", FieldPath::of({1}), FieldPath::of({1, 1, 1, 1, 1}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(game_op_for(c.from, c.to), c.op);
    // Transitions must reach the same target path, even though the operation differs.
    for (PathEncoding encoding : {PathEncoding::GameOps, PathEncoding::Transitions}) {
      tessel::stream::FieldPathCodec codec;
      std::vector<uint8_t> bytes;
      {
        tessel::stream::BitstreamWriter w(bytes);
        ASSERT_TRUE(write_path_step(codec, w, c.from, c.to, encoding).has_value());
      }
      tessel::stream::SliceReader r(bytes);
      // The operation is relative, so replay has to begin at `from` and not at the default path.
      FieldPath path = c.from;
      const FieldOp op = tessel::stream::read_op(codec, r);
      // For a transition the operation is left unchecked; the resulting path below is what counts.
      if (encoding == PathEncoding::GameOps && c.op) {
        EXPECT_EQ(op, *c.op);
      }
      ASSERT_TRUE(tessel::stream::execute_field_op(op, r, path));
      expect_same_paths({c.to}, {path});
    }
  }
}

// Mixes short operations with steps that fall back even under GameOps: {9, 0, 4} to {9, 3, 0}
// changes a component before the last, and {300} to {301, 0, 0, 0, 0, 0, 0} pushes six levels. The
// final step to {1000} is a reset by 699.
TEST(PathEncoder, EntityLikePathListsReadBackAndGameOpsAreShorter) {
  // The paths of an entity with nested tables and arrays, in delta order.
  std::vector<FieldPath> paths = {FieldPath::of({0}),       FieldPath::of({0, 0}),    FieldPath::of({0, 1}),
                                  FieldPath::of({0, 6}),    FieldPath::of({1}),       FieldPath::of({2}),
                                  FieldPath::of({5}),       FieldPath::of({9, 0, 1}), FieldPath::of({9, 0, 4}),
                                  FieldPath::of({9, 3, 0}), FieldPath::of({12}),      FieldPath::of({12, 2, 1, 0}),
                                  FieldPath::of({13}),      FieldPath::of({300}),     FieldPath::of({301, 0, 0, 0, 0, 0, 0}),
                                  FieldPath::of({301, 0, 0, 0, 0, 0, 1}), FieldPath::of({1000})};
  // Both totals include the same EndOfPaths operation, so their difference comes from the path
  // steps alone.
  uint64_t game_bits = 0;
  uint64_t transition_bits = 0;
  expect_same_paths(paths, round_trip(paths, PathEncoding::GameOps, &game_bits));
  expect_same_paths(paths, round_trip(paths, PathEncoding::Transitions, &transition_bits));
  EXPECT_LT(game_bits, transition_bits);
}

}  // namespace
}  // namespace vantora::testing
