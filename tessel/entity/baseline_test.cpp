/*
 * Exercises the baseline cache with blobs encoded on the spot. A serializer with a single int32
 * field is enough to tell one decoded baseline from another, and the tests look into the public
 * maps to see what was cached. They cover reuse, replacement, a class without bytes and a blob
 * that fails to decode.
 */
#include "tessel/entity/baseline.h"

#include <gtest/gtest.h>

#include "tessel/entity/testing/schema_builder.h"

namespace tessel::entity {
namespace {

using stream::BitstreamWriter;
using stream::FieldPath;
using namespace testing;

// Baseline blob setting field 0 (an int32) to `health`.
BaselineContainer::Bytes blob(int32_t health) {
  auto out = std::make_shared<std::vector<uint8_t>>();
  stream::FieldPathCodec codec;
  BitstreamWriter w(*out);
  // The blob lists its field paths first, closes the list with EndOfPaths and only then carries
  // the values, so these writes must keep their order.
  EXPECT_TRUE(write_transition(codec, w, FieldPath::start(), FieldPath::of({0})).has_value());
  EXPECT_TRUE(write_op(codec, w, stream::FieldOp::EndOfPaths).has_value());
  // Zigzag encoding maps signed values to unsigned ones so that small magnitudes stay small: 100
  // becomes 200 and -7 becomes 13.
  w.write_var_u32(static_cast<uint32_t>(health < 0 ? -2 * health - 1 : 2 * health));
  w.finish();
  return out;
}

class BaselineTest : public ::testing::Test {
 protected:
  std::shared_ptr<Serializer> s_ = serializer({leaf("m_iHealth", "int32")});
  BaselineContainer baselines_;
  FieldReader reader_;

  FieldValue health_of(int32_t class_id) {
    auto state = baselines_.baseline_state(class_id, *s_, reader_);
    EXPECT_TRUE(state.has_value());
    // The first dereference unwraps the Result and the second follows the pointer into the cache;
    // the value is copied out, so it survives a later add_baseline.
    return *(*state)->get_state(FieldPath::of({0}))->value();
  }
};

TEST_F(BaselineTest, DecodesOnceAndReusesTheCache) {
  baselines_.add_baseline(4, blob(100));
  EXPECT_EQ(health_of(4), FieldValue(int32_t{100}));
  const FieldState* first = *baselines_.baseline_state(4, *s_, reader_);
  // Equal addresses show that the second call returned the cached object.
  EXPECT_EQ(*baselines_.baseline_state(4, *s_, reader_), first);
  EXPECT_EQ(baselines_.states.size(), 1u);
}

TEST_F(BaselineTest, ANewBaselineReplacesTheCachedDecode) {
  baselines_.add_baseline(4, blob(100));
  // This read fills the cache; without it the replacement below would have no stale decode to
  // drop.
  EXPECT_EQ(health_of(4), FieldValue(int32_t{100}));
  baselines_.add_baseline(4, blob(-7));
  EXPECT_EQ(baselines_.baselines.at(4)->size(), blob(-7)->size());
  EXPECT_EQ(health_of(4), FieldValue(int32_t{-7}));  // not the stale 100
}

TEST_F(BaselineTest, ClassWithoutBytesGetsAnEmptyCachedState) {
  // Class 9 was never given a baseline, which is not an error: it gets an empty state, cached like
  // a decoded one.
  auto state = baselines_.baseline_state(9, *s_, reader_);
  ASSERT_TRUE(state.has_value());
  EXPECT_FALSE((*state)->has_children());
  EXPECT_EQ(baselines_.states.count(9), 1u);
}

TEST_F(BaselineTest, MalformedBlobIsAnErrorAndNotCached) {
  baselines_.add_baseline(5, std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0x00}));
  auto state = baselines_.baseline_state(5, *s_, reader_);
  ASSERT_FALSE(state.has_value());
  EXPECT_EQ(state.error().kind(), ErrorKind::IoError);
  // The failed decode must leave no entry behind, or the next call would return it as a success.
  EXPECT_EQ(baselines_.states.count(5), 0u);
}

}  // namespace
}  // namespace tessel::entity
