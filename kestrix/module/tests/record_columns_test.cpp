// The record columns as interpreter lists: input-history dicts built directly, sub-tick moves
// through JSON. Checked against an embedded interpreter.
#include "kestrix/module/record_columns.h"

#include <gtest/gtest.h>

#include <limits>

#include "kestrix/module/py_ref.h"
#include "kestrix/module/tests/embedded_interpreter.h"
#include "kestrix/parser/second_pass/values/columns.h"

namespace kestrix::module {
namespace {

// The values set here (1.5, 0.25, 0.75 and so on) have exact binary forms, so the dicts' text can
// be compared without rounding.
TEST(RecordColumns, InputHistoryRowsBecomeListsOfDicts) {
  using second_pass::InputHistory;
  InputHistory full;
  full.view_angles = second_pass::Vec3{1.5f, -2.0f, 0.0f};
  full.render_tick_count = 10;
  full.render_tick_fraction = 0.25f;
  full.player_tick_count = -1;
  full.player_tick_fraction = 0.75f;
  full.shoot_position = second_pass::Vec3{9.0f, 9.0f, 9.0f};  // not part of the dict
  // Nothing is set here, yet the expected dict still has its seven keys, each with None.
  const InputHistory bare;
  // Three kinds of row: two entries, the shared empty list and a null pointer. The last two must
  // both come out as [], not None.
  const std::vector<second_pass::SharedList<InputHistory>> rows = {
      std::make_shared<const std::vector<InputHistory>>(std::vector{full, bare}),
      second_pass::shared_empty_list<InputHistory>(),
      nullptr,
  };
  PyRef list(input_history_column(rows));
  ASSERT_TRUE(list);
  EXPECT_EQ(repr(list.get()),
            repr_of("[[{'x': 1.5, 'y': -2.0, 'z': 0.0, 'render_tick_count': 10, 'render_tick_fraction': 0.25, "
                    "'player_tick_count': -1, 'player_tick_fraction': 0.75}, "
                    "{'x': None, 'y': None, 'z': None, 'render_tick_count': None, 'render_tick_fraction': None, "
                    "'player_tick_count': None, 'player_tick_fraction': None}], [], []]"));
}

TEST(RecordColumns, SubtickMoveRowsGoThroughJson) {
  using second_pass::UserCmdSubtickMove;
  // JSON has no literal for NaN or infinity, so both are expected back as None.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The first button is 2^64 - 1, too large for a signed 64-bit integer. The second is 2^53 + 1 =
  // 9007199254740993 (the shift binds before the or), which a double would round to
  // 9007199254740992. The numbers left out of the second move are expected as 0.0.
  const std::vector<UserCmdSubtickMove> moves = {
      {.when = nan, .button = 0xFFFFFFFFFFFFFFFFull, .pressed = true, .analog_forward = 0.1f, .analog_left = -inf,
       .pitch_delta = 1.0f, .yaw_delta = -0.0f},
      {.when = 0.5f, .button = 1ull << 53 | 1, .pressed = false},
  };
  const std::vector<second_pass::SharedList<UserCmdSubtickMove>> rows = {
      second_pass::shared_empty_list<UserCmdSubtickMove>(),
      std::make_shared<const std::vector<UserCmdSubtickMove>>(moves),
  };
  PyRef list(subtick_moves_column(rows));
  ASSERT_TRUE(list);
  // Keys sorted, floats widened exactly (0.1f is not 0.1), buttons exact beyond 2^53.
  PyRef tenth(PyFloat_FromDouble(static_cast<double>(0.1f)));
  // The widened 0.1f is spliced in through the interpreter's own repr, as its digits differ from
  // those of 0.1. The -0.0 must keep its sign.
  EXPECT_EQ(repr(list.get()),
            repr_of("[[], [{'analog_forward': " + repr(tenth.get()) +
                    ", 'analog_left': None, 'button': 18446744073709551615, 'pitch_delta': 1.0, 'pressed': True, "
                    "'when': None, 'yaw_delta': -0.0}, {'analog_forward': 0.0, 'analog_left': 0.0, "
                    "'button': 9007199254740993, 'pitch_delta': 0.0, 'pressed': False, 'when': 0.5, "
                    "'yaw_delta': 0.0}]]"));
}

}  // namespace
}  // namespace kestrix::module
