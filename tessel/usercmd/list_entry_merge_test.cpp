/*
 * Checks the two entry merges against hand-built payloads, covering both results and rejections.
 * The first test runs a table over one prepared subtick move and compares it as text. The second
 * merges nested messages into an input history entry that already has values, and the third feeds
 * that merge malformed nested fields. Raw bytes in the payloads are mostly markers, written as
 * field number << 3 | 7.
 */
#include "tessel/usercmd/list_entry_merge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tessel/proto/wire/testing/wire_builder.h"

namespace tessel::usercmd {
namespace {

using proto::CSGOInputHistoryEntryPb;
using proto::CSubtickMoveStep;
using proto::wire::WireType;
using proto::wire::testing::WireBuilder;

// to_string gives six decimals, so 0.5 becomes 0.500000 and the first four characters are 0.50.
// That shows two decimals only for values from 0 up to 10.
std::string opt(const std::optional<float>& v) { return v ? std::to_string(*v).substr(0, 4) : "-"; }
// A dash keeps an absent value apart from a present 0, which is the difference the marker cases
// test.
template <class T>
std::string opt_int(const std::optional<T>& v) {
  return v ? std::to_string(*v) : "-";
}

// "button pressed when analog_forward pitch yaw".
std::string show(const CSubtickMoveStep& m) {
  // The six parts stand for fields 1, 2, 3, 4, 8 and 9 in that order, so each payload can be
  // matched to its place in the expected text.
  return opt_int(m.button) + " " + (m.pressed ? (*m.pressed ? "t" : "f") : "-") + " " + opt(m.when) + " " +
         opt(m.analog_forward_delta) + " " + opt(m.pitch_delta) + " " + opt(m.yaw_delta);
}

TEST(MergeSubtickMove, MergesPresentFieldsAndMarkers) {
  // Three fields start set and three absent, so the cases can show both that untouched values stay
  // and that untouched absences stay.
  CSubtickMoveStep base;
  base.button = 8;
  base.pressed = true;
  base.when = 0.5f;
  // Markers in the table: 0x0f, 0x17, 0x1f, 0x27 and 0x47 are fields 1, 2, 3, 4 and 8. The
  // overlong key 0x88 0x00 decodes to 8, which is field 1 as a varint, so the following 0x05
  // becomes the button. 0x37 marks field 6, which is skipped as a plain unknown value but fails as
  // a marker. 0x1d opens a four-byte float with two bytes left, and 0x32 0x05 promises five bytes
  // with one left.
  const struct {
    const char* name;
    WireBuilder payload;
    bool ok;
    std::string after;  // when ok
  } cases[] = {
      {"empty payload changes nothing", WireBuilder(), true, "8 t 0.50 - - -"},
      {"present fields overwrite", WireBuilder().uint(2, 0).floating(9, 1.5f), true, "8 f 0.50 - - 1.50"},
      {"later value of a field wins", WireBuilder().uint(1, 2).uint(1, 3), true, "3 t 0.50 - - -"},
      {"markers give present zeros", WireBuilder().raw({0x0f, 0x17, 0x1f, 0x27, 0x47}), true,
       "0 f 0.00 0.00 0.00 -"},
      {"unknown fields are skipped", WireBuilder().uint(6, 1).bytes(7, "xy").fixed64(10, 1).floating(8, 2.0f), true,
       "8 t 0.50 - 2.00 -"},
      {"overlong key", WireBuilder().raw({0x88, 0x00, 0x05}), true, "5 t 0.50 - - -"},
      {"marker on a field without a default", WireBuilder().raw({0x37}), false, ""},
      {"field number 0", WireBuilder().raw({0x00, 0x01}), false, ""},
      {"marker on field number 0", WireBuilder().raw({0x07}), false, ""},
      {"key of 2^32 or more", WireBuilder().varint(uint64_t{1} << 32).varint(1), false, ""},
      {"wire type 3", WireBuilder().raw({0x0b}), false, ""},
      {"wire type 4", WireBuilder().raw({0x0c}), false, ""},
      {"wire type 6", WireBuilder().raw({0x0e}), false, ""},
      {"declared field with another wire type", WireBuilder().fixed32(1, 1), false, ""},
      {"truncated float", WireBuilder().raw({0x1d, 0x00, 0x00}), false, ""},
      {"truncated length", WireBuilder().raw({0x32, 0x05, 0x00}), false, ""},
      {"key truncated", WireBuilder().raw({0x88}), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh copy, since a failed merge may leave its entry half changed.
    CSubtickMoveStep m = base;
    ASSERT_EQ(merge_subtick_move(m, c.payload.span()), c.ok);
    if (c.ok) {
      EXPECT_EQ(show(m), c.after);
      EXPECT_TRUE(m.unknown_fields.empty());  // nothing borrows from the payload
    }
  }
}

TEST(MergeInputHistoryEntry, NestedMessagesMergeIntoExistingValues) {
  // The existing values are chosen so that each can be seen to survive or be reset: x next to a
  // new y, w next to a marker, src_tick next to a marked dst_tick.
  CSGOInputHistoryEntryPb entry;
  entry.view_angles.emplace().x = 10.0f;
  entry.shoot_position.emplace().w = 4.0f;
  entry.sv_interp0.emplace().src_tick = 3;

  // y of the view angles only; a marker on the shoot position resets x, y, z and keeps w;
  // a marker inside sv_interp0 resets dst_tick only; cl_interp is created by its marker.
  const WireBuilder payload = WireBuilder()
                                  .message(2, WireBuilder().floating(2, 1.5f))
                                  .raw({0x97, 0x04})  // (66 << 3) | 7
                                  .message(13, WireBuilder().raw({0x17}))
                                  .raw({0x67})  // (12 << 3) | 7
                                  .uint(64, 77);
  ASSERT_TRUE(merge_input_history_entry(entry, payload.span()));
  EXPECT_EQ(entry.view_angles->x, 10.0f);
  EXPECT_EQ(entry.view_angles->y, 1.5f);
  // z was absent before and is not in the payload, so merging y must not make it present.
  EXPECT_FALSE(entry.view_angles->z.has_value());
  EXPECT_EQ(entry.shoot_position->x, 0.0f);
  EXPECT_EQ(entry.shoot_position->z, 0.0f);
  EXPECT_EQ(entry.shoot_position->w, 4.0f);
  // The payload is 0x17, field 2 with type 7, inside field 13: it resets dst_tick and leaves
  // src_tick at 3.
  EXPECT_EQ(entry.sv_interp0->src_tick, 3);
  EXPECT_EQ(entry.sv_interp0->dst_tick, 0);
  EXPECT_FALSE(entry.sv_interp0->frac.has_value());
  ASSERT_TRUE(entry.cl_interp.has_value());
  EXPECT_EQ(entry.cl_interp->frac, 0.0f);
  // Field 64 follows directly after a marker, so reading 77 shows that a marker has no value bytes
  // and the next key starts right behind it.
  EXPECT_EQ(entry.frame_number, 77);
  EXPECT_FALSE(entry.sv_interp1.has_value());

  // Marker resets of whole nested messages.
  CSGOInputHistoryEntryPb fresh;
  // The three markers are 0x17 for field 2, 0x6f for field 13 and the two bytes 0xaf 0x04 for
  // field 69. None of these messages exists beforehand, so a marker must also create them.
  ASSERT_TRUE(merge_input_history_entry(fresh, WireBuilder().raw({0x17, 0x6f, 0xaf, 0x04}).span()));
  EXPECT_EQ(fresh.view_angles->x, 0.0f);
  EXPECT_EQ(fresh.view_angles->z, 0.0f);
  EXPECT_EQ(fresh.sv_interp0->src_tick, 0);
  EXPECT_EQ(fresh.sv_interp0->dst_tick, 0);
  EXPECT_EQ(fresh.sv_interp0->frac, 0.0f);
  EXPECT_EQ(fresh.target_abs_ang_check->y, 0.0f);  // (69 << 3) | 7
}

// An error inside a nested message has to fail the whole merge. In the table 0x27 marks field 4,
// which is w in a vector and unknown in interpolation info; 0x0e is field 1 with wire type 6.
TEST(MergeInputHistoryEntry, RejectsMalformedNestedFields) {
  const struct {
    const char* name;
    WireBuilder payload;
  } cases[] = {
      {"vector w takes no marker", WireBuilder().message(66, WireBuilder().raw({0x27}))},
      {"view angles as a varint", WireBuilder().uint(2, 1)},
      {"view angles key at the very end", WireBuilder().key(2, WireType::LengthDelimited)},
      {"interpolation info with a marker on an unknown field", WireBuilder().message(13, WireBuilder().raw({0x27}))},
      {"nested payload past the end", WireBuilder().key(12, WireType::LengthDelimited).raw({0x05, 0x1d})},
      {"marker on an undeclared entry field", WireBuilder().raw({0x1f})},
      {"wire type 6 inside a vector", WireBuilder().message(67, WireBuilder().raw({0x0e}))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CSGOInputHistoryEntryPb entry;
    EXPECT_FALSE(merge_input_history_entry(entry, c.payload.span()));
  }
  // (3 << 3) | 7 inside a vector sets z to 0.0.
  CSGOInputHistoryEntryPb entry;
  // The same byte 0x1f fails at the entry level in the table above, where field 3 is undeclared,
  // and succeeds here because a vector declares field 3.
  ASSERT_TRUE(merge_input_history_entry(entry, WireBuilder().message(68, WireBuilder().raw({0x1f})).span()));
  EXPECT_EQ(entry.target_abs_pos_check->z, 0.0f);
  EXPECT_FALSE(entry.target_abs_pos_check->x.has_value());
}

}  // namespace
}  // namespace tessel::usercmd
