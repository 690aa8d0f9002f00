/*
 * Checks how a field path prints, and that equality and hashing cover slots past `last` as well as
 * the live ones.
 */
#include "tessel/stream/field_path/field_path.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace tessel::stream {
namespace {

TEST(FieldPath, StartPathAndDisplay) {
  const FieldPath start;
  EXPECT_TRUE(start.is_start());
  EXPECT_EQ(start, FieldPath::start());
  // The start path is one component of 65535, so adding 1 in 16 bits wraps it to 0.
  EXPECT_EQ(start.display(), "65535");
  EXPECT_EQ(FieldPath::of({1, 0, 3}).display(), "1/0/3");
  EXPECT_EQ(FieldPath::of({7, 6, 5, 4, 3, 2, 1}).display(), "7/6/5/4/3/2/1");
  EXPECT_EQ(FieldPath::of({1, 0, 3}).size(), 3u);
  std::string out = "path ";
  FieldPath::of({42}).append_display(out);
  EXPECT_EQ(out, "path 42");
}

TEST(FieldPath, EqualityAndHashSeeStaleSlots) {
  FieldPath a = FieldPath::of({1, 2, 3});
  FieldPath b = a;
  b.last = 1;  // shrunk: slot 2 still holds 3
  FieldPath c = FieldPath::of({1, 2});
  EXPECT_NE(b, c) << "slots past last take part in equality";
  c.components[2] = 3;
  EXPECT_EQ(b, c);
  EXPECT_EQ(FieldPathHash{}(b), FieldPathHash{}(c));
  // Four distinct keys: b differs from 1/2 just by the stale 3, and c is found because it equals b
  // slot for slot.
  std::unordered_set<FieldPath> set{a, b, FieldPath::of({1, 2}), FieldPath{}};
  EXPECT_EQ(set.size(), 4u);
  EXPECT_TRUE(set.count(c));
}

}  // namespace
}  // namespace tessel::stream
