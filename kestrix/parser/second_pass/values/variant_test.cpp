/*
 * Pins down how a Variant prints, clones and compares, and how message ids map to kinds. The debug
 * cases go through one table of values and expected texts, so a new payload form needs only a new
 * row. The sharing and equality tests work as a pair: clones point at the same immutable list, yet
 * two separately built lists with equal elements must still compare equal. The last test mixes
 * spot checks of single ids with a count over the whole table.
 */
#include "kestrix/parser/second_pass/values/variant.h"

#include <gtest/gtest.h>

#include "kestrix/parser/second_pass/message_kind.h"

namespace kestrix::second_pass {
namespace {

TEST(Variant, DebugForms) {
  // One field is set and the rest stay empty, so the expected text shows both the Some(7) form and
  // None for every other field.
  InputHistory entry;
  entry.render_tick_count = 7;
  // The rows sit on the edges of the number format: 0.0001 stays decimal while 0.00001 turns into
  // 1e-5, and whole floats keep their .0. BoolVec and U8Vec hold the same bytes {1, 0} but print
  // differently, so the kind decides the text and not the element type.
  const std::pair<Variant, const char*> cases[] = {
      {Variant::boolean(true), "Bool(true)"},
      {Variant::i32(-3), "I32(-3)"},
      {Variant::vec_xy(1.0f, 2.0f), "VecXY([1.0, 2.0])"},
      {Variant::f32(3.0f), "F32(3.0)"},
      {Variant::f32(0.0001f), "F32(0.0001)"},
      {Variant::f32(0.00001f), "F32(1e-5)"},
      {Variant::f32(1e16f), "F32(1e16)"},
      {Variant::u64(18446744073709551615ull), "U64(18446744073709551615)"},
      {Variant::string("a\"b\\c\n"), "String(\"a\\\"b\\\\c\\n\")"},
      {Variant::of<VariantKind::StringVec>(std::vector<std::string>{}), "StringVec([])"},
      {Variant::of<VariantKind::BoolVec>(std::vector<uint8_t>{1, 0}), "BoolVec([true, false])"},
      {Variant::of<VariantKind::U8Vec>(std::vector<uint8_t>{1, 0}), "U8Vec([1, 0])"},
      {Variant::of<VariantKind::VecXYZList>(std::vector<Vec3>{{1, 2, 3}}), "VecXYZList([[1.0, 2.0, 3.0]])"},
      {Variant::of<VariantKind::Stickers>(
           std::make_shared<const std::vector<Sticker>>(std::vector<Sticker>{{0, "x", 0.5f, 3, 1, 2, {}, 1.5f}})),
       "Stickers([Sticker { slot: 0, name: \"x\", wear: 0.5, id: 3, x: 1.0, y: 2.0, scale: None, rotation: Some(1.5) }])"},
      {Variant::of<VariantKind::InputHistory>(
           std::make_shared<const std::vector<InputHistory>>(std::vector<InputHistory>{entry})),
       "InputHistory([InputHistory { view_angles: None, render_tick_count: Some(7), render_tick_fraction: None, "
       "player_tick_count: None, player_tick_fraction: None, cl_interp_fraction: None, sv_interp0: None, "
       "sv_interp1: None, player_interp: None, frame_number: None, target_ent_index: None, shoot_position: None, "
       "target_head_pos_check: None, target_abs_pos_check: None, target_abs_ang_check: None }])"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(variant_debug(value), text);
}

TEST(Variant, CopiesShareTheImmutableLists) {
  // The argument 1 is the element count, which the size check after the resets relies on.
  auto list = std::make_shared<const std::vector<InventoryWeaponCosmetic>>(1);
  std::optional<Variant> original = Variant::of<VariantKind::InventoryWeaponCosmetics>(list);
  const Variant copy = original->clone();
  // Drops the local reference, leaving the variants as the owners of the list.
  list.reset();
  EXPECT_EQ(copy.get<VariantKind::InventoryWeaponCosmetics>().get(),
            original->get<VariantKind::InventoryWeaponCosmetics>().get());
  original.reset();
  EXPECT_EQ(copy.get<VariantKind::InventoryWeaponCosmetics>()->size(), 1u);  // the copy keeps the list alive
  // Strings, unlike the lists, are held by value: writing to the clone must leave the source at
  // "abc".
  const Variant text = Variant::string("abc");
  Variant text_copy = text.clone();
  text_copy.get<VariantKind::String>()[0] = 'x';
  EXPECT_EQ(text.get<VariantKind::String>(), "abc");
}

TEST(Variant, SharedListsCompareByContent) {
  // Each call allocates a new list, so equality here cannot come from comparing pointers.
  const auto stickers = [](std::vector<Sticker> list) {
    return Variant::of<VariantKind::Stickers>(std::make_shared<const std::vector<Sticker>>(std::move(list)));
  };
  const Sticker a{0, "a", 0.5f, 1, 0.0f, 0.0f, {}, {}};
  Sticker b = a;
  b.wear = 0.25f;
  EXPECT_EQ(stickers({a}), stickers({a})) << "two lists, one content";
  EXPECT_NE(stickers({a}), stickers({b}));
  EXPECT_NE(stickers({a}), stickers({a, a}));
  EXPECT_EQ(stickers({}), Variant::of<VariantKind::Stickers>(SharedList<Sticker>())) << "an empty list and none";
  // Neither side has an element, so the kind alone has to tell them apart.
  EXPECT_NE(stickers({}), Variant::of<VariantKind::InventoryWeaponCosmetics>(SharedList<InventoryWeaponCosmetic>()))
      << "other kind";
  EXPECT_EQ(Variant::u32(1), Variant::u32(1));
  EXPECT_NE(Variant::u32(1), Variant::i32(1));
}

TEST(MessageKind, KnownIdsInAscendingOrder) {
  // Pairs of id and expected kind, where 0 means the id has no kind. Kinds count upwards with the
  // known ids and skip the unknown ones: 1 gives 2, 2 gives 0, 3 gives 3.
  const std::pair<uint32_t, uint8_t> cases[] = {{0, 1},   {1, 2},   {2, 0},    {3, 3},   {10, 0}, {40, 14},
                                                {44, 18}, {45, 19}, {51, 25},  {101, 45}, {200, 95}, {205, 100},
                                                {301, 108}, {449, 0}, {450, 185}, {453, 188}, {454, 0}, {500, 0}};
  for (auto [id, kind] : cases) EXPECT_EQ(message_kind_of(id), kind) << id;
  int known = 0;
  // The comparison adds 1 for each known id. The total of 188 equals the kind of id 453 above, as
  // numbering from 1 without gaps requires.
  for (uint32_t id = 0; id < kMessageKindTableSize; ++id) known += message_kind_of(id) != 0;
  EXPECT_EQ(known, 188);
}

}  // namespace
}  // namespace kestrix::second_pass
