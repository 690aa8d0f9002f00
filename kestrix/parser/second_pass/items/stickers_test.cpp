// Sticker layers: how repeated slot writes open layers, which layer a slot reports, and the
// value checks that drop a sticker.
#include "kestrix/parser/second_pass/items/stickers.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace kestrix::second_pass {
namespace {

// Attribute values travel as raw bits, so the cases pass wear, scale, rotation and offsets through
// this, while ids are given as plain integers.
uint32_t f(float x) { return std::bit_cast<uint32_t>(x); }

// A sticker with only an id: wear, x and y 0.0, no scale or rotation.
Sticker plain(uint32_t slot, const char* name, uint32_t id) { return {slot, name, 0.0f, id, 0.0f, 0.0f, {}, {}}; }

// The names come from the real sticker table: ids 5 and 7 must be in it and 99999999 must not.
TEST(StickersFromAttributes, LayersAndSlots) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // In "fields go to the last layer" the wear of 1.5 lands in the layer that id 5 opened, so the
  // older layer keeps wear 0.0 and id 7 is reported. In the non-finite case each of slots 0 to 2
  // has one bad field: 278 is x of slot 0, 119 the scale of slot 1, and 124 the rotation of slot
  // 2, since 124 - 113 = 11 gives slot 2, remainder 3.
  const struct {
    const char* name;
    std::vector<StickerAttribute> attributes;
    std::vector<Sticker> expected;
  } cases[] = {
      {"a zero id is no id: the same layer takes the next", {{113, 0}, {113, 5}}, {plain(0, "Blue Snowflake", 5)}},
      {"a second id opens a layer; the first known one wins", {{113, 7}, {113, 5}}, {plain(0, "Polar Bears", 7)}},
      {"an unknown id yields to a later layer", {{113, 99999999}, {113, 5}}, {plain(0, "Blue Snowflake", 5)}},
      {"an unknown id alone gives nothing", {{113, 99999999}}, {}},
      {"wear above 1 drops the only layer", {{113, 5}, {114, f(1.5f)}}, {}},
      {"a bad first layer yields to the second",
       {{113, 7}, {114, f(1.5f)}, {113, 5}, {114, f(0.5f)}},
       {{0, "Blue Snowflake", 0.5f, 5, 0.0f, 0.0f, {}, {}}}},
      {"fields go to the last layer", {{113, 7}, {113, 5}, {114, f(1.5f)}}, {plain(0, "Polar Bears", 7)}},
      {"negative and NaN wear count as 0.0", {{113, 5}, {114, f(-0.5f)}, {117, 7}, {118, f(kNaN)}},
       {plain(0, "Blue Snowflake", 5), plain(1, "Polar Bears", 7)}},
      {"a later value overwrites", {{113, 5}, {114, f(0.1f)}, {114, f(0.2f)}}, {{0, "Blue Snowflake", 0.2f, 5, 0, 0, {}, {}}}},
      {"offsets, scale and rotation; slot order whatever the attribute order",
       {{117, 7}, {280, f(0.5f)}, {281, f(-1.0f)}, {119, f(2.0f)}, {120, f(45.0f)}, {113, 5}, {278, f(0.25f)}},
       {{0, "Blue Snowflake", 0.0f, 5, 0.25f, 0.0f, {}, {}}, {1, "Polar Bears", 0.0f, 7, 0.5f, -1.0f, 2.0f, 45.0f}}},
      {"a non-finite offset, scale or rotation drops the sticker",
       {{113, 5}, {278, f(kInf)}, {117, 5}, {119, f(kNaN)}, {121, 5}, {124, f(-kInf)}, {125, 7}},
       {plain(3, "Polar Bears", 7)}},
      {"slot 4 is the last; other indexes are ignored",
       {{129, 5}, {133, 7}, {288, f(kNaN)}, {112, 7}, {6, f(180.0f)}},
       {plain(4, "Blue Snowflake", 5)}},
      {"nothing", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the whole list, so the order of slots and the absence of extra stickers are checked
    // too.
    EXPECT_EQ(stickers_from_attributes(c.attributes), c.expected);
  }
}

// The first check compares pointers, not contents, so a list made anew for each call would fail
// it. The null check is an assertion because the next line dereferences the pointer.
TEST(StickersFromAttributes, EmptyListIsShared) {
  EXPECT_EQ(empty_sticker_list(), empty_sticker_list());
  ASSERT_NE(empty_sticker_list(), nullptr);
  EXPECT_TRUE(empty_sticker_list()->empty());
}

}  // namespace
}  // namespace kestrix::second_pass
