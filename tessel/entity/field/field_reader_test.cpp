/*
 * Tests reading whole entity deltas: a path list is written with a codec, the values follow, and
 * FieldReader decodes both into a FieldState through a Serializer. Well-formed deltas mostly come
 * from make_delta, and malformed ones from single ops or from a serializer that has more fields
 * than the one reading. Results are checked by walking the state to each path, and the reader's
 * bit position shows where the delta ended. Further tests cover state lists shared with copies,
 * pointers whose type is chosen in the stream, and path lists read without their values.
 */
#include "tessel/entity/field/field_reader.h"

#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tessel/entity/testing/schema_builder.h"

namespace tessel::entity {
namespace {

using stream::BitstreamWriter;
using stream::FieldOp;
using stream::FieldPath;
using stream::SliceReader;
using namespace testing;

using Entries = std::vector<std::pair<FieldPath, FieldValue>>;

// A delta as the game writes one: transitions between the paths, EndOfPaths, then the values.
std::vector<uint8_t> make_delta(const Serializer& s, const Entries& entries, uint64_t* bit_count = nullptr) {
  // Built for each call, apart from the codec inside the reader, so the two sides share no object
  // and have to agree on the op codes alone.
  stream::FieldPathCodec codec;
  std::vector<uint8_t> out;
  BitstreamWriter w(out);
  // Ops describe a change from the previous path, so the writer must begin where the reader does,
  // at FieldPath::start(), and step along with it.
  FieldPath from = FieldPath::start();
  for (const auto& [path, value] : entries) {
    // Failures are reported without stopping, because a function that returns a vector can't use
    // gtest's ASSERT macros.
    EXPECT_TRUE(write_transition(codec, w, from, path).has_value());
    from = path;
  }
  // The end marker goes between the two loops: the reader collects all paths before it decodes the
  // first value, so values can't be interleaved with them.
  EXPECT_TRUE(write_op(codec, w, FieldOp::EndOfPaths).has_value());
  // One state serves all the values, written in the same order as their paths, which is the order
  // in which the reader matches them up.
  FieldState scratch;
  for (const auto& [path, value] : entries) {
    Status st = s.encode_value(path, value, &scratch, w);
    EXPECT_TRUE(st.has_value()) << (st.has_value() ? "" : st.error().display());
  }
  // Counted before finish(), so it marks the last bit of the last value and not the end of the
  // padded byte.
  if (bit_count) *bit_count = w.bit_count();
  w.finish();
  return out;
}

// gtest makes a new fixture for each test, so slots and state don't carry over between tests.
// Within a test, reader_ is reused on purpose and has to cope with what the previous read left in
// its slots.
class FieldReaderTest : public ::testing::Test {
 protected:
  // A field's position in its list is its path component, so reordering the fields would change
  // the meaning of each path in the tests. Path 4/1/1 is m_Attributes, element 1, m_flValue, and
  // 5/1 is m_vecOrigin behind the pointer.
  void SetUp() override {
    element_ = serializer({leaf("m_iDef", "uint16"), leaf("m_flValue", "float32")});
    child_ = serializer({leaf("m_cellX", "uint16"), leaf("m_vecOrigin", "Vector")});
    class_ = serializer({
        leaf("m_iHealth", "int32"),                                     // 0
        leaf("m_szName", "char[128]"),                                   // 1
        leaf("m_nChoices", "uint32[4]"),                                 // 2
        var_array("m_hWeapons", "CNetworkUtlVectorBase< CHandle< CWeapon > >"),  // 3
        var_table("m_Attributes", "CUtlVector< CAttr >", element_),     // 4
        pointer("CBodyComponent", "CBodyComponent", child_),             // 5
        leaf("m_bAlive", "bool"),                                        // 6
    });
  }
  std::shared_ptr<Serializer> element_, child_, class_;
  FieldReader reader_;
};

TEST_F(FieldReaderTest, ReadsEveryShapeIntoTheState) {
  // The one-component paths 3, 4 and 5 carry the container's own value: an element count for the
  // arrays and a presence flag for the pointer. Longer paths go inside. Array elements may be left
  // out, as 3/0 and 3/1 are here.
  Entries entries = {
      {FieldPath::of({0}), FieldValue(int32_t{-100})},
      {FieldPath::of({1}), FieldValue(std::string("player"))},
      {FieldPath::of({2, 3}), FieldValue(uint32_t{9})},
      {FieldPath::of({3}), FieldValue(uint32_t{3})},
      {FieldPath::of({3, 2}), FieldValue(uint32_t{0x1234})},
      {FieldPath::of({4}), FieldValue(uint32_t{2})},
      {FieldPath::of({4, 1, 1}), FieldValue(0.5f)},
      {FieldPath::of({5}), FieldValue(true)},
      {FieldPath::of({5, 1}), FieldValue(std::array<float, 3>{1, 2, 3})},
      {FieldPath::of({6}), FieldValue(true)},
  };
  uint64_t bits = 0;
  auto data = make_delta(*class_, entries, &bits);
  // An extra byte keeps the delta from ending with the buffer, so a read that runs too far lands
  // on real data and shows in the bit position instead of in the ok flag.
  data.push_back(0xAB);  // the next entity's data follows
  SliceReader r(data);
  FieldState state;
  ASSERT_TRUE(reader_.read_fields(r, *class_, state).has_value());
  // The next entity starts at this very bit, not at the next byte, so being off by one would
  // garble the rest of the packet.
  EXPECT_EQ(r.bit_position(), bits);
  for (const auto& [path, value] : entries) {
    SCOPED_TRACE(path.display());
    const FieldState* node = state.get_state(path);
    ASSERT_NE(node, nullptr);
    // A node can exist without a value, for instance as the parent of one that was set, so the
    // node and its value are checked one after the other before the dereference.
    ASSERT_NE(node->value(), nullptr);
    EXPECT_EQ(*node->value(), value);
  }
  // The count of the variable array stays at its node, the element at child 2 of it.
  EXPECT_EQ(state.get_state(FieldPath::of({3}))->children().size(), 3u);
}

TEST_F(FieldReaderTest, EndOfPathsAloneChangesNothing) {
  stream::FieldPathCodec codec;
  std::vector<uint8_t> data;
  {
    BitstreamWriter w(data);
    ASSERT_TRUE(write_op(codec, w, FieldOp::EndOfPaths).has_value());
    // Fills the byte with ones after the two bits of the end marker. Had the reader taken any of
    // them, the position below would be above 2.
    w.write_bits(0x3F, 6);
  }
  SliceReader r(data);
  FieldState state;
  ASSERT_TRUE(reader_.read_fields(r, *class_, state).has_value());
  EXPECT_EQ(r.bit_position(), 2u);
  EXPECT_FALSE(state.has_children());
}

TEST_F(FieldReaderTest, SlotsGrowToThePathLimitAndOneMoreIsRejected) {
  // A single array field, so the long list is all siblings 0/0, 0/1 and so on. No count is sent
  // for it: the list grows from the elements alone.
  auto flags = serializer({var_array("m_bits", "CUtlVector< bool >")});
  // More paths than the slots made up front: they grow (values of a 9000-element vector).
  Entries entries;
  // 9000 is above kInitialPathSlots, 8192, so the slots must grow in the middle of the list and
  // keep the paths already read. The pattern of one true in three would expose values that slipped
  // to a neighbour.
  for (uint32_t i = 0; i < 9000; ++i)
    entries.push_back({FieldPath::of({0, static_cast<uint16_t>(i)}), FieldValue(i % 3 == 0)});
  auto data = make_delta(*flags, entries);
  SliceReader r(data);
  FieldState state;
  ASSERT_TRUE(reader_.read_fields(r, *flags, state).has_value());
  ASSERT_EQ(state.get_state(FieldPath::of({0}))->children().size(), 9000u);
  // The last element is the one most likely to be lost in the growth. 8999 leaves 2 when divided
  // by 3, so false is expected.
  EXPECT_EQ(*state.get_state(FieldPath::of({0, 8999}))->value(), FieldValue(8999 % 3 == 0));

  // Exactly the limit of IncLast1 paths is a list; one more is refused.
  stream::FieldPathCodec codec;
  // Writes n single-step ops and no values, which is enough for read_paths but would be a cut-off
  // delta for read_fields.
  auto increments = [&](size_t n) {
    std::vector<uint8_t> out;
    BitstreamWriter w(out);
    for (size_t i = 0; i < n; ++i) EXPECT_TRUE(write_op(codec, w, FieldOp::IncLast1).has_value());
    EXPECT_TRUE(write_op(codec, w, FieldOp::EndOfPaths).has_value());
    w.finish();
    return out;
  };
  const auto at_limit = increments(stream::kMaxPathsPerList);
  SliceReader full(at_limit);
  auto count = reader_.read_paths(full);
  ASSERT_TRUE(count.has_value()) << count.error().display();
  EXPECT_EQ(*count, stream::kMaxPathsPerList);
  // The start value 65535 wraps to 0 on the first step, so path n holds n - 1 in 16 bits: 100001
  // paths end at 100000 - 65536 = 34464.
  EXPECT_EQ(reader_.paths(*count).back().components[0], static_cast<uint16_t>(stream::kMaxPathsPerList - 1));
  const auto over = increments(stream::kMaxPathsPerList + 1);
  SliceReader too_many(over);
  // Reads with the same reader after a full list, so the limit has to hold even though the slots
  // have already grown.
  auto refused = reader_.read_paths(too_many);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind(), ErrorKind::IoError);
  EXPECT_NE(refused.error().text().find("more than 100001 paths"), std::string::npos);
}

TEST_F(FieldReaderTest, MalformedDeltasFailWithoutReadingOutOfBounds) {
  stream::FieldPathCodec codec;
  // Writes raw ops in the given order with no end marker of its own, so a case can leave
  // EndOfPaths out.
  auto ops_only = [&](std::initializer_list<FieldOp> ops) {
    std::vector<uint8_t> out;
    BitstreamWriter w(out);
    for (FieldOp op : ops) EXPECT_TRUE(write_op(codec, w, op).has_value());
    w.finish();
    return out;
  };
  std::vector<uint8_t> long_text;  // m_szName with 600 bytes before its zero
  {
    BitstreamWriter w(long_text);
    EXPECT_TRUE(write_transition(codec, w, FieldPath::start(), FieldPath::of({1})).has_value());
    EXPECT_TRUE(write_op(codec, w, FieldOp::EndOfPaths).has_value());
    for (int i = 0; i < 600; ++i) w.write_bits('a', 8);
    // Sixteen zero bits, more than the terminator needs, leave data behind the text. read_fields
    // relies on that: a flagged reader with bits left means a broken bound, while one with none
    // left means that the data ended early.
    w.write_bits(0, 16);
  }
  // The text takes 9 bytes with its zero, so dropping the last 4 bytes of the delta cuts into it
  // while the path list stays whole.
  auto full = make_delta(*class_, {{FieldPath::of({1}), FieldValue(std::string("abcdefgh"))}});
  // Two cases are encoded with a serializer that has more fields than class_, so writing succeeds
  // and reading can't resolve the path: index 7 where class_ ends at 6, and 4/0/2 where an element
  // has two fields. In the PushZero case the start path has one component, six pushes bring it to
  // seven, and the seventh push is refused.
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    const char* text;
  } cases[] = {
      {"field index past the list", make_delta(*serializer({leaf("a", "bool"), leaf("b", "bool"), leaf("c", "bool"),
                                                             leaf("d", "bool"), leaf("e", "bool"), leaf("f", "bool"),
                                                             leaf("g", "bool"), leaf("h", "bool")}),
                                               {{FieldPath::of({7}), FieldValue(true)}}),
       "malformed field path 7"},
      {"nested index past the element", make_delta(*serializer({leaf("a", "bool"), leaf("b", "bool"),
                                                                leaf("c", "bool"), leaf("d", "bool"),
                                                                var_table("e", "CUtlVector< X >", serializer({
                                                                    leaf("x", "bool"), leaf("y", "bool"),
                                                                    leaf("z", "bool")}))}),
                                                   {{FieldPath::of({4, 0, 2}), FieldValue(true)}}),
       "malformed field path 4/0/2"},
      {"more than seven components",
       ops_only({FieldOp::PushZero, FieldOp::PushZero, FieldOp::PushZero, FieldOp::PushZero, FieldOp::PushZero,
                 FieldOp::PushZero, FieldOp::PushZero, FieldOp::EndOfPaths}),
       "malformed field path: PushZero"},
      {"no end of paths", ops_only({FieldOp::IncLast1}), "entity delta runs past end of data"},
      {"values cut short", std::vector<uint8_t>(full.begin(), full.end() - 4), "entity delta runs past end of data"},
      {"empty data", {}, "entity delta runs past end of data"},
      {"text over 512 bytes", long_text, "malformed value in entity delta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SliceReader r(c.data);
    // A new state for each case, because values stored before a failure stay in it. The reader is
    // shared, so a failed delta must not disturb the next one.
    FieldState state;
    Status s = reader_.read_fields(r, *class_, state);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().kind(), ErrorKind::IoError);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The rest of the message may name details such as the last good path.
    EXPECT_EQ(s.error().text().rfind(c.text, 0), 0u) << s.error().text();
  }
}

// A game-mode rules pointer: the type index after the presence bit picks the serializer whose
// fields (and decoders) the paths below the pointer use.
// Sibling paths reuse the walk of the one before; a sibling whose node does not exist yet,
// or whose list is still shared with a copy, makes that list move, and the paths after it
// must land in the moved list, not in the old one.
TEST_F(FieldReaderTest, SiblingsAfterAListMovesLandInTheCurrentState) {
  FieldState state;
  // Creates 5/0 but not 5/1 or 6, so the delta below meets both a sibling that exists and ones
  // that have to be added.
  state.set(FieldPath::of({5, 0}), FieldValue(uint16_t{1}));
  state.set(FieldPath::of({3, 0}), FieldValue(uint32_t{7}));
  // The copy shares lists with state until one side is written to. It is const and is read again
  // at the end, to prove that the writes didn't reach it.
  const FieldState copy = state;  // every list of `state` is shared with it now
  const Entries entries = {
      {FieldPath::of({3}), FieldValue(uint32_t{3})},
      {FieldPath::of({3, 0}), FieldValue(uint32_t{10})},  // shared list: copied first
      {FieldPath::of({3, 1}), FieldValue(uint32_t{11})},  // past the list's end: it grows
      {FieldPath::of({3, 2}), FieldValue(uint32_t{12})},
      {FieldPath::of({5, 0}), FieldValue(uint16_t{2})},
      {FieldPath::of({5, 1}), FieldValue(std::array<float, 3>{4, 5, 6})},
      {FieldPath::of({6}), FieldValue(true)},
  };
  // The first pass has to copy and grow lists, and the second writes the same values over nodes
  // that exist, so both routes through the walk must give the same state.
  for (int pass = 0; pass < 2; ++pass) {  // the second pass finds every node in place
    SCOPED_TRACE(pass);
    auto data = make_delta(*class_, entries);
    SliceReader r(data);
    ASSERT_TRUE(reader_.read_fields(r, *class_, state).has_value());
    for (const auto& [path, value] : entries) {
      SCOPED_TRACE(path.display());
      const FieldState* node = state.get_state(path);
      ASSERT_NE(node, nullptr);
      ASSERT_NE(node->value(), nullptr);
      EXPECT_EQ(*node->value(), value);
    }
  }
  // The values 7 and 1 were set before the copy and overwritten only in state. The paths 3/1 and 6
  // were added later, so the copy must have no node for them at all.
  EXPECT_EQ(*copy.get_state(FieldPath::of({3, 0}))->value(), FieldValue(uint32_t{7}));
  EXPECT_EQ(*copy.get_state(FieldPath::of({5, 0}))->value(), FieldValue(uint16_t{1}));
  EXPECT_EQ(copy.get_state(FieldPath::of({3, 1})), nullptr);
  EXPECT_EQ(copy.get_state(FieldPath::of({6})), nullptr);

  // Out of order: a path in between grows the list that holds the siblings' parent, which
  // moves the parent node itself.
  FieldState moved;
  moved.set(FieldPath::of({5, 0}), FieldValue(uint16_t{1}));
  moved.set(FieldPath::of({5, 1}), FieldValue(std::array<float, 3>{0, 0, 0}));
  // After 5/0 the walk has reached node 5. Path 6 then grows the root's list and moves that node,
  // so 5/1 must be looked up afresh: a kept pointer would write into the old list and the value 7,
  // 8, 9 would be missing from moved.
  const Entries out_of_order = {
      {FieldPath::of({5, 0}), FieldValue(uint16_t{3})},
      {FieldPath::of({6}), FieldValue(true)},
      {FieldPath::of({5, 1}), FieldValue(std::array<float, 3>{7, 8, 9})},
  };
  auto data = make_delta(*class_, out_of_order);
  SliceReader r(data);
  ASSERT_TRUE(reader_.read_fields(r, *class_, moved).has_value());
  for (const auto& [path, value] : out_of_order) {
    SCOPED_TRACE(path.display());
    ASSERT_NE(moved.get_state(path), nullptr);
    EXPECT_EQ(*moved.get_state(path)->value(), value);
  }
}

TEST_F(FieldReaderTest, PolymorphicPointerSwitchesTheChildSerializer) {
  auto declared = serializer({leaf("m_bFlag", "bool")});
  auto chosen = serializer({leaf("m_iBonus", "uint32")});
  // Type index 0 stands for the declared serializer and 1 for the first one in the extra list, so
  // 2 is the lowest index with nothing behind it.
  auto rules = serializer({pointer("m_pGameModeRules", "CCSGameModeRules*", declared, {chosen})});
  stream::FieldPathCodec codec;
  // Written by hand so that the type index can be any number, even one without a serializer. The
  // paths are the same for each index: the pointer first, then field 0 behind it.
  auto delta = [&](uint32_t type_index) {
    std::vector<uint8_t> out;
    BitstreamWriter w(out);
    EXPECT_TRUE(write_transition(codec, w, FieldPath::start(), FieldPath::of({0})).has_value());
    EXPECT_TRUE(write_transition(codec, w, FieldPath::of({0}), FieldPath::of({0, 0})).has_value());
    EXPECT_TRUE(write_op(codec, w, FieldOp::EndOfPaths).has_value());
    w.write_bit(true);
    // The index follows the presence bit and comes before the child's value, since the reader
    // needs it to know how that value is encoded.
    w.write_ubit_var(type_index);
    w.write_var_u32(300);  // m_iBonus of the chosen type; as a bool only its first bit is read
    w.finish();
    return out;
  };
  auto data = delta(1);
  SliceReader r(data);
  FieldState state;
  ASSERT_TRUE(reader_.read_fields(r, *rules, state).has_value());
  EXPECT_EQ(*state.get_state(FieldPath::of({0, 0}))->value(), FieldValue(uint32_t{300}));
  // The index is kept on the pointer's node, not on the child, so a later delta that names only
  // 0/0 can still find the right serializer.
  EXPECT_EQ(state.get_state(FieldPath::of({0}))->polymorphic_index(), 1u);

  auto declared_data = delta(0);
  SliceReader r0(declared_data);
  FieldState state0;
  ASSERT_TRUE(reader_.read_fields(r0, *rules, state0).has_value());
  // The kind alone proves the switch: the same path and the same bytes gave an Unsigned32 with
  // index 1 and give a Boolean with index 0.
  EXPECT_EQ(state0.get_state(FieldPath::of({0, 0}))->value()->kind(), FieldValueKind::Boolean);

  // The path list itself is valid here. The failure comes while the values are decoded, once the
  // index turns out to have no serializer.
  auto bad = delta(2);
  SliceReader rb(bad);
  FieldState state_bad;
  Status s = reader_.read_fields(rb, *rules, state_bad);
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().text().find("pointer type index 2"), std::string::npos);
}

TEST_F(FieldReaderTest, ReadPathsExposesThePathListForRewriting) {
  auto data = make_delta(*class_, {{FieldPath::of({0}), FieldValue(int32_t{1})},
                                   {FieldPath::of({4, 1, 0}), FieldValue(uint16_t{3})}});
  SliceReader r(data);
  auto count = reader_.read_paths(r);
  ASSERT_TRUE(count.has_value());
  ASSERT_EQ(*count, 2u);
  // The returned count is needed to view the paths: there are more slots than paths, and those
  // past the count aren't part of this list.
  EXPECT_EQ(reader_.paths(*count)[1], FieldPath::of({4, 1, 0}));
}

// The path list is decoded with the path held as two words; transitions that bump each of the
// seven components in turn (the first one wrapping from the start value 65535 to 0) and ops
// that push and pop between them must come back exactly as written.
TEST_F(FieldReaderTest, PathListRoundTripsAtEveryDepth) {
  // The steps mix depths on purpose: 1/1 to 1/1/0/0 pushes twice, 1/1/0/1/8/2/10 to 1/1/0/1/8/3
  // pops one level and bumps the next, and the step to 2 drops five levels at once. The last path
  // holds 65535, the largest value a component can take.
  const std::vector<FieldPath> paths = {
      FieldPath::of({0}),          FieldPath::of({1}),          FieldPath::of({1, 0}),
      FieldPath::of({1, 1}),       FieldPath::of({1, 1, 0, 0}), FieldPath::of({1, 1, 0, 1}),
      FieldPath::of({1, 1, 0, 1, 7}), FieldPath::of({1, 1, 0, 1, 8}),
      FieldPath::of({1, 1, 0, 1, 8, 2, 9}), FieldPath::of({1, 1, 0, 1, 8, 2, 10}),
      FieldPath::of({1, 1, 0, 1, 8, 3}), FieldPath::of({2}), FieldPath::of({900}), FieldPath::of({901, 65535})};
  stream::FieldPathCodec codec;
  std::vector<uint8_t> data;
  BitstreamWriter w(data);
  FieldPath from = FieldPath::start();
  for (const FieldPath& p : paths) {
    ASSERT_TRUE(write_transition(codec, w, from, p).has_value()) << p.display();
    from = p;
  }
  ASSERT_TRUE(write_op(codec, w, FieldOp::EndOfPaths).has_value());
  w.finish();
  SliceReader r(data);
  auto count = reader_.read_paths(r);
  ASSERT_TRUE(count.has_value()) << count.error().display();
  ASSERT_EQ(*count, paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i].display());
    const FieldPath got = reader_.paths(*count)[i];
    EXPECT_EQ(got.last, paths[i].last);
    EXPECT_EQ(got.view().size(), paths[i].view().size());
    // Only the components up to last belong to the path, so the loop ends there and leaves any
    // leftovers from deeper paths out of the comparison.
    for (size_t k = 0; k <= paths[i].last; ++k) EXPECT_EQ(got.components[k], paths[i].components[k]) << k;
  }
}

}  // namespace
}  // namespace tessel::entity
