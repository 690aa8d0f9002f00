/*
 * Verifies that bytes of the full user command can be read through the reduced structs, and that
 * these refuse explicit-default markers. The first test encodes with the complete message types
 * and decodes with the reduced ones, so a tag that differs between the two tables would show.
 */
#include "tessel/proto/messages/user_cmd_full_messages.h"

#include <gtest/gtest.h>

#include <vector>

#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"

namespace tessel::proto {
namespace {

// The reduced view reads the game's full command: fields it declares are taken, every other
// tag (view angles, moves, input history) is skipped.
TEST(UserCmdFullMessages, ReadsTheGamesFullCommand) {
  CSGOUserCmdPb game;
  auto& base = game.base.emplace();
  base.buttons_pb.emplace().buttonstate1 = 9;
  base.viewangles.emplace().y = 90.0f;
  base.forwardmove = 1.0f;
  base.weaponselect = 3;
  base.mousedx = -4;
  CSubtickMoveStep& step = base.subtick_moves.emplace_back();
  step.button = 1;
  step.pressed = true;
  step.when = 0.25f;
  game.input_history.emplace_back().render_tick_count = 7;
  game.left_hand_desired = true;
  // Must outlive `full`, whose bytes values can point into it.
  const std::vector<uint8_t> bytes = encode(game);

  FullCsgoUserCmdPb full;
  ASSERT_TRUE(decode(std::span<const uint8_t>(bytes), full).has_value());
  ASSERT_TRUE(full.base.has_value());
  EXPECT_EQ(full.base->buttons_pb->buttonstate1, 9u);
  // Was not set before encoding, so it has to come back absent and not as 0.
  EXPECT_FALSE(full.base->buttons_pb->buttonstate2.has_value());
  EXPECT_EQ(full.base->weaponselect, 3);
  EXPECT_EQ(full.base->mousedx, -4);
  EXPECT_FALSE(full.base->impulse.has_value());
  ASSERT_EQ(full.base->subtick_moves.size(), 1u);
  EXPECT_EQ(full.base->subtick_moves[0].when, 0.25f);
  EXPECT_EQ(full.left_hand_desired, true);
  EXPECT_FALSE(full.unknown_fields.empty());  // the input history
}

// The last case nests three levels: 0x0a 0x04 opens a four-byte base, 0x92 0x01 is the key 18 * 8
// + 2 = 146, 0x01 is the step's length and 0x0f is a marker on its button.
TEST(UserCmdFullMessages, ExplicitDefaultMarkerIsNotDecodable) {
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"marker on base", {0x0f}},
      {"marker inside base", {0x0a, 0x01, 0x3f}},
      {"marker on a subtick step", {0x0a, 0x04, 0x92, 0x01, 0x01, 0x0f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FullCsgoUserCmdPb full;
    EXPECT_FALSE(decode(std::span<const uint8_t>(c.bytes), full).has_value());
  }
}

}  // namespace
}  // namespace tessel::proto
