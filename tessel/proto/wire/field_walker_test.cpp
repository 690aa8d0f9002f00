/*
 * Tests the field walker against hand-written bytes, so that the expected keys, payloads and
 * values do not depend on an encoder. One table of well-formed messages checks every member of
 * each field handed out, a second pairs malformed inputs with the failure they must report, and a
 * last test probes the nesting limit from both sides.
 */
#include "tessel/proto/wire/field_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessel::proto::wire {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes_of(std::span<const uint8_t> s) { return {s.begin(), s.end()}; }

struct Expected {
  uint32_t number;
  WireType type;
  Bytes key;
  Bytes whole;
  Bytes payload;
  uint64_t value;
};

// The largest field number, 2^29 - 1, gives the tag 0xFFFFFFF8, whose varint is F8 FF FF FF 0F. In
// the group case, 1B opens group 3, 08 01 is a varint, 23 opens group 4, 12 00 is an empty field,
// 24 closes group 4 and 1C closes group 3.
TEST(RawFieldWalker, HandsOutEveryFieldAsWritten) {
  const struct {
    const char* name;
    std::vector<Expected> fields;
  } cases[] = {
      {"one field of each wire type",
       {{1, WireType::Varint, {0x08}, {0x08, 0x96, 0x01}, {}, 150},
        {2, WireType::Fixed64, {0x11}, {0x11, 1, 2, 3, 4, 5, 6, 7, 8}, {}, 0x0807060504030201ull},
        {3, WireType::LengthDelimited, {0x1A}, {0x1A, 0x02, 'h', 'i'}, {'h', 'i'}, 0},
        {4, WireType::Fixed32, {0x25}, {0x25, 0xFF, 0, 0, 0x80}, {}, 0x800000FFu},
        {5, WireType::LengthDelimited, {0x2A}, {0x2A, 0x00}, {}, 0}}},
      // Overlong forms are legal and must survive a copy untouched.
      {"overlong key and overlong value kept",
       {{1, WireType::LengthDelimited, {0x8A, 0x00}, {0x8A, 0x00, 0x81, 0x00, 'x'}, {'x'}, 0},
        {2, WireType::Varint, {0x10}, {0x10, 0x85, 0x80, 0x00}, {}, 5}}},
      {"largest field number", {{kMaxFieldNumber, WireType::Varint, {0xF8, 0xFF, 0xFF, 0xFF, 0x0F},
                                 {0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x00}, {}, 0}}},
      // A group is one field: its start key, everything inside, its end key.
      {"group with a nested group and values",
       {{3, WireType::StartGroup, {0x1B}, {0x1B, 0x08, 0x01, 0x23, 0x12, 0x00, 0x24, 0x1C}, {}, 0},
        {1, WireType::Varint, {0x08}, {0x08, 0x07}, {}, 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes message;
    // The input is the expected fields joined together, so a walk that returns each whole span in
    // turn has accounted for every byte.
    for (const Expected& e : c.fields) message.insert(message.end(), e.whole.begin(), e.whole.end());
    RawFieldWalker walker(message);
    // One RawField serves the entire walk, which also shows that a payload or value from an
    // earlier field does not leak into a later one.
    RawField f;
    for (const Expected& e : c.fields) {
      ASSERT_TRUE(walker.next(f));
      EXPECT_EQ(f.number, e.number);
      EXPECT_EQ(f.type, e.type);
      EXPECT_EQ(bytes_of(f.key), e.key);
      EXPECT_EQ(bytes_of(f.whole), e.whole);
      EXPECT_EQ(bytes_of(f.payload), e.payload);
      EXPECT_EQ(f.value, e.value);
    }
    EXPECT_FALSE(walker.next(f));
    // next() returns false both at the end and on bad input; failed() tells the two apart.
    EXPECT_FALSE(walker.failed());
  }
}

// Each input starts with 08 01, a good field 1. The key 80 80 80 80 10 decodes to 2^32, which is
// field number 2^29, one above the limit. In 0B 14 the group opened is 1 but the end key names 2.
// A group left open counts as truncated because the walker runs out of bytes while looking for
// another key.
TEST(RawFieldWalker, MalformedInputStopsTheWalkWithADecodeFailure) {
  const struct {
    const char* name;
    Bytes input;
    DecodeFailure expected;
  } cases[] = {
      {"key cut off", {0x08, 0x01, 0x80}, DecodeFailure::Truncated},
      {"varint value cut off", {0x08, 0x01, 0x10, 0x80}, DecodeFailure::Truncated},
      {"fixed32 cut off", {0x08, 0x01, 0x0D, 1, 2}, DecodeFailure::Truncated},
      {"fixed64 cut off", {0x08, 0x01, 0x09, 1, 2, 3, 4, 5, 6, 7}, DecodeFailure::Truncated},
      {"length past the end", {0x08, 0x01, 0x0A, 0x05, 'a'}, DecodeFailure::LengthExceeded},
      {"eleven-byte varint", {0x08, 0x01, 0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
       DecodeFailure::InvalidVarint},
      {"wire type 6", {0x08, 0x01, 0x0E, 0x00}, DecodeFailure::InvalidWireType},
      {"delta marker outside the delta form", {0x08, 0x01, 0x0F}, DecodeFailure::InvalidWireType},
      {"field number 0", {0x08, 0x01, 0x02, 0x00}, DecodeFailure::FieldNumberZero},
      {"field number beyond 29 bits", {0x08, 0x01, 0x80, 0x80, 0x80, 0x80, 0x10, 0x00},
       DecodeFailure::FieldNumberTooLarge},
      {"lone end group", {0x08, 0x01, 0x0C}, DecodeFailure::UnexpectedEndGroup},
      {"end group of another number", {0x08, 0x01, 0x0B, 0x14}, DecodeFailure::UnexpectedEndGroup},
      {"group left open", {0x08, 0x01, 0x0B, 0x08, 0x01}, DecodeFailure::Truncated},
      {"bad field inside a group", {0x08, 0x01, 0x0B, 0x0E, 0x0C}, DecodeFailure::InvalidWireType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawFieldWalker walker(c.input);
    RawField f;
    // The good field in front still comes out; the bad one ends the walk for good.
    ASSERT_TRUE(walker.next(f));
    EXPECT_EQ(f.number, 1u);
    EXPECT_FALSE(walker.next(f));
    ASSERT_TRUE(walker.failed());
    EXPECT_EQ(*walker.failure(), c.expected);
    // Asking again after a failure must neither resume the walk nor read further.
    EXPECT_FALSE(walker.next(f));
    const ParserError error = walker.error();
    EXPECT_EQ(error.kind(), ErrorKind::ProtobufDecode);
    EXPECT_EQ(error.display(), std::string("failed to decode Protobuf message: ") + decode_failure_text(c.expected));
  }
}

TEST(RawFieldWalker, GroupsNestAsDeepAsTheLimitAndNoDeeper) {
  // Builds depth start keys of group 1 followed by as many end keys; a depth of 2 gives 0B 0B 0C
  // 0C.
  auto nested = [](int depth) {
    Bytes b(static_cast<size_t>(depth), 0x0B);
    b.insert(b.end(), static_cast<size_t>(depth), 0x0C);
    return b;
  };
  const Bytes deepest = nested(kMaxNestingDepth);
  RawFieldWalker ok(deepest);
  RawField f;
  ASSERT_TRUE(ok.next(f));
  // The entire nest comes out as a single field, so its span covers the full input.
  EXPECT_EQ(f.whole.size(), deepest.size());
  EXPECT_FALSE(ok.next(f));
  EXPECT_FALSE(ok.failed());

  const Bytes too_deep = nested(kMaxNestingDepth + 1);
  RawFieldWalker refused(too_deep);
  // The excess group sits inside the first field, so that field is refused as a whole and nothing
  // is handed out.
  EXPECT_FALSE(refused.next(f));
  EXPECT_EQ(refused.failure(), DecodeFailure::NestingTooDeep);
}

}  // namespace
}  // namespace tessel::proto::wire
