// The message helpers of the scenarios decode with the game's message tables, and the
// scenarios themselves build.
#include "tests/support/demo_builder/scenarios.h"

#include <gtest/gtest.h>

#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/messages/user_cmd_delta_messages.h"
#include "tessel/proto/messages/user_cmd_messages.h"
#include "tessel/proto/messages/user_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tests/support/demo_builder/demo_builder.h"

namespace vantora::testing {
namespace {

namespace proto = tessel::proto;

// Decodes the outer message first and then the command nested in it as bytes, which has a
// different message type in each form.
TEST(Scenarios, UserCommandsInFullAndDeltaForm) {
  struct Case {
    const char* name;
    bool delta;
    float yaw;
  };
  // Yaw 0 in delta form takes the marker path, so it needs its own case beside the ordinary delta.
  const Case cases[] = {{"full", false, 30.0f}, {"delta", true, 30.0f}, {"delta with default marker", true, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawMessage m = user_commands(8, {0, 3}, c.yaw, c.delta);
    EXPECT_EQ(m.type, 76u);
    proto::CSvcMsgUserCommands message;
    ASSERT_TRUE(proto::decode(std::span<const uint8_t>(m.payload), message).has_value());
    ASSERT_EQ(message.commands.size(), 2u);
    // Commands follow the order of the slots passed in, so index 1 is slot 3.
    EXPECT_EQ(message.commands[1].player_slot.value_or(-1), 3);
    const auto& cmd = message.commands[1];
    // A command carries exactly one of the two forms.
    EXPECT_EQ(cmd.data.has_value(), !c.delta);
    EXPECT_EQ(cmd.delta_data.has_value(), c.delta);
    // Starts at a value that no case expects, so an absent yaw cannot pass for the 0 of the marker
    // case.
    float yaw = -1.0f;
    int32_t client_tick = -1;
    if (c.delta) {
      proto::DeltaCsgoUserCmdPb delta;
      ASSERT_TRUE(proto::decode(cmd.delta_data->bytes(), delta).has_value());
      ASSERT_TRUE(delta.base && delta.base->viewangles);
      yaw = delta.base->viewangles->y.value_or(-1.0f);
      client_tick = delta.base->client_tick.value_or(-1);
      EXPECT_EQ(delta.left_hand_desired.value_or(false), true);  // slot 3
    } else {
      proto::CSGOUserCmdPb full;
      ASSERT_TRUE(proto::decode(cmd.data->bytes(), full).has_value());
      ASSERT_TRUE(full.base && full.base->viewangles);
      yaw = full.base->viewangles->y.value_or(-1.0f);
      client_tick = full.base->client_tick.value_or(-1);
    }
    // Exact comparison works because 30 and 0 are representable as floats and are stored
    // unchanged.
    EXPECT_EQ(yaw, c.yaw);
    EXPECT_EQ(client_tick, 8);
  }
}

TEST(Scenarios, PlayerCarriersDecode) {
  const auto players = match_players();
  ASSERT_EQ(players.size(), 10u);
  proto::CMsgPlayerInfo info;
  // Player 4 is one of the bots, hence the fakeplayer check; 6 is its slot plus 2, the user id
  // rule of connect_event.
  const auto value = player_info(players[4], 6);
  ASSERT_TRUE(proto::decode(std::span<const uint8_t>(value), info).has_value());
  EXPECT_EQ(info.name->str(), players[4].name);
  EXPECT_EQ(info.fakeplayer.value_or(false), true);
  EXPECT_EQ(info.userid.value_or(0), 6);

  const RawMessage end = end_of_match(players);
  EXPECT_EQ(end.type, 375u);
  proto::CCsUsrMsgEndOfMatchAllPlayersData data;
  ASSERT_TRUE(proto::decode(std::span<const uint8_t>(end.payload), data).has_value());
  ASSERT_EQ(data.allplayerdata.size(), players.size());
  // Checks an entry in the middle of the list, so a changed player order would show up.
  EXPECT_EQ(data.allplayerdata[7].name->str(), players[7].name);
  EXPECT_EQ(data.allplayerdata[7].xuid.value_or(0), players[7].xuid);
  // The serial sits above the 14 index bits: 3 * 16384 + 5 = 49157.
  EXPECT_EQ(entity_handle(5, 3), (3u << 14) | 5u);
}

// Builds the zoo, both forms of the small match and the three full-match variants; the byte-sized
// benchmark matches are not in the list.
TEST(Scenarios, EveryScenarioBuilds) {
  for (const auto& [name, script] : {std::pair{"zoo", schema_zoo()}, std::pair{"small", small_match(false)},
                                     std::pair{"deathmatch", small_match(true)},
                                     std::pair{"match", full_match()}, std::pair{"killers", killers_match()},
                                     std::pair{"short-stay", short_stay_match()}}) {
    SCOPED_TRACE(name);
    auto built = build_demo(script);
    // Fatal because `built` is dereferenced next; a failure also ends the loop, so later scenarios
    // go unbuilt.
    ASSERT_TRUE(built.has_value()) << built.error().display();
    // Catches a script that builds without error but creates no entities.
    EXPECT_FALSE(built->truth.entities.empty());
  }
}

}  // namespace
}  // namespace vantora::testing
