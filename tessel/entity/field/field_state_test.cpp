#include "tessel/entity/field/field_state.h"

#include <gtest/gtest.h>

namespace tessel::entity {
namespace {

using stream::FieldPath;

TEST(FieldStateTest, SetCreatesEmptyNodesUpToTheIndex) {
  FieldState s;
  s.set(FieldPath::of({0, 5}), FieldValue(uint32_t{7}));
  ASSERT_EQ(s.children().size(), 1u);
  ASSERT_EQ(s.children()[0].children().size(), 6u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(s.children()[0].children()[i].value(), nullptr);
    EXPECT_FALSE(s.children()[0].children()[i].has_children());
  }
  EXPECT_EQ(*s.get_state(FieldPath::of({0, 5}))->value(), FieldValue(uint32_t{7}));
}

TEST(FieldStateTest, NodesHoldAValueAndChildrenAtOnce) {
  FieldState s;
  s.set(FieldPath::of({3}), FieldValue(1.0f));
  s.set(FieldPath::of({3}), FieldValue(2.0f));
  s.set(FieldPath::of({3, 1}), FieldValue(true));
  s.set(FieldPath::of({3}), FieldValue(uint32_t{2}));  // count after element keeps the element
  const FieldState* node = s.get_state(FieldPath::of({3}));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(*node->value(), FieldValue(uint32_t{2}));
  EXPECT_EQ(*s.get_state(FieldPath::of({3, 1}))->value(), FieldValue(true));
}

TEST(FieldStateTest, GetStateAnswersNoneOutsideTheTree) {
  FieldState s;
  s.set(FieldPath::of({1, 2}), FieldValue(int32_t{1}));
  EXPECT_EQ(s.get_state(FieldPath::of({1, 2, 0})), nullptr);  // below a leaf
  EXPECT_EQ(s.get_state(FieldPath::of({1, 3})), nullptr);     // beyond the list
  EXPECT_EQ(s.get_state(FieldPath::of({4})), nullptr);
  const FieldState* inner = s.get_state(FieldPath::of({1}));
  ASSERT_NE(inner, nullptr);  // exists without a value
  EXPECT_EQ(inner->value(), nullptr);
  const FieldState* empty_sibling = s.get_state(FieldPath::of({0}));
  ASSERT_NE(empty_sibling, nullptr);
  EXPECT_EQ(empty_sibling->value(), nullptr);
}

TEST(FieldStateTest, CopiesAreIndependentAfterEitherSideWrites) {
  FieldState a;
  a.set(FieldPath::of({0, 0}), FieldValue(std::string("a")));
  a.set(FieldPath::of({1}), FieldValue(int32_t{1}));
  FieldState b = a;
  // Unchanged sub-trees are shared, not copied.
  EXPECT_EQ(a.children().data(), b.children().data());
  b.set(FieldPath::of({0, 0}), FieldValue(std::string("b")));
  a.set(FieldPath::of({1}), FieldValue(int32_t{2}));
  EXPECT_EQ(*a.get_state(FieldPath::of({0, 0}))->value(), FieldValue(std::string("a")));
  EXPECT_EQ(*b.get_state(FieldPath::of({0, 0}))->value(), FieldValue(std::string("b")));
  EXPECT_EQ(*a.get_state(FieldPath::of({1}))->value(), FieldValue(int32_t{2}));
  EXPECT_EQ(*b.get_state(FieldPath::of({1}))->value(), FieldValue(int32_t{1}));
  // A deeper write on a copy leaves the original's untouched sibling list shared with it.
  FieldState c = a;
  c.set(FieldPath::of({1}), FieldValue(int32_t{3}));
  EXPECT_EQ(a.children()[0].children().data(), c.children()[0].children().data());
}

TEST(FieldStateTest, ChangingAPointerTypeDropsTheOldChildren) {
  FieldState s;
  s.set_pointer(FieldPath::of({2}), FieldValue(true), 1);
  s.set(FieldPath::of({2, 0}), FieldValue(int32_t{5}));
  s.set_pointer(FieldPath::of({2}), FieldValue(true), 1);  // same type keeps them
  EXPECT_NE(s.get_state(FieldPath::of({2, 0})), nullptr);
  s.set_pointer(FieldPath::of({2}), FieldValue(true), 2);
  EXPECT_EQ(s.get_state(FieldPath::of({2, 0})), nullptr);
  EXPECT_EQ(s.get_state(FieldPath::of({2}))->polymorphic_index(), 2u);
}

// value_slot marks the node as set and writes through copy-on-write like set() does.
TEST(FieldStateTest, ValueSlotWritesInPlaceWithoutTouchingCopies) {
  FieldState a;
  a.set(FieldPath::of({2, 1}), FieldValue(int32_t{5}));
  const FieldState b = a;
  FieldValue& slot = a.value_slot(FieldPath::of({2, 1}));
  EXPECT_EQ(slot, FieldValue(int32_t{5}));
  slot = FieldValue(int32_t{6});
  FieldValue& fresh = a.value_slot(FieldPath::of({3}));
  EXPECT_EQ(fresh, FieldValue());  // a node without value starts as Boolean false
  ASSERT_NE(a.get_state(FieldPath::of({3}))->value(), nullptr);
  EXPECT_EQ(*a.get_state(FieldPath::of({2, 1}))->value(), FieldValue(int32_t{6}));
  EXPECT_EQ(*b.get_state(FieldPath::of({2, 1}))->value(), FieldValue(int32_t{5}));
  EXPECT_EQ(b.get_state(FieldPath::of({3})), nullptr);
}

// Assigning a node of a tree to the tree's own root reads the node before the old lists go.
TEST(FieldStateTest, ARootTakesOneOfItsOwnNodes) {
  for (bool move : {false, true}) {
    SCOPED_TRACE(move);
    FieldState s;
    s.set(FieldPath::of({1, 0}), FieldValue(std::string("inner")));
    s.set(FieldPath::of({1}), FieldValue(int32_t{5}));
    s.set(FieldPath::of({2}), FieldValue(int32_t{6}));
    FieldState& inner = const_cast<FieldState&>(s.children()[1]);
    if (move) s = std::move(inner);
    else s = inner;
    ASSERT_NE(s.value(), nullptr);
    EXPECT_EQ(*s.value(), FieldValue(int32_t{5}));
    ASSERT_EQ(s.children().size(), 1u);
    EXPECT_EQ(*s.children()[0].value(), FieldValue(std::string("inner")));
  }
}

// A list grown after a copy takes its own block: the copy keeps its length and values.
TEST(FieldStateTest, GrowingASharedListLeavesTheCopyAsItWas) {
  FieldState a;
  for (uint16_t i = 0; i < 3; ++i) a.set(FieldPath::of({i}), FieldValue(uint32_t{i}));
  FieldState b = a;
  for (uint16_t i = 3; i < 40; ++i) b.set(FieldPath::of({i}), FieldValue(uint32_t{i}));
  b.set(FieldPath::of({0}), FieldValue(uint32_t{100}));
  ASSERT_EQ(a.children().size(), 3u);
  ASSERT_EQ(b.children().size(), 40u);
  EXPECT_EQ(*a.children()[0].value(), FieldValue(uint32_t{0}));
  EXPECT_EQ(*b.children()[0].value(), FieldValue(uint32_t{100}));
  EXPECT_EQ(*b.children()[39].value(), FieldValue(uint32_t{39}));
}

}  // namespace
}  // namespace tessel::entity
