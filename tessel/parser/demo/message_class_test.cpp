/*
 * Checks the message classifier and the two server-info helpers with tables of inputs and expected
 * results. The rows sit mostly at the edges of ranges and on the exceptions within them, where a
 * changed bound or test order would show. Each row runs under a trace of its input, so a failure
 * names the row.
 */
#include "tessel/parser/demo/message_class.h"

#include <gtest/gtest.h>


namespace tessel::parser::demo {
namespace {

TEST(MessageClass, FirstMatchingClassWins) {
  struct Case {
    uint32_t type;
    MessageClass expected;
  };
  // 2, 10 and 14 are the gaps among the low Net types, and 73 is the gap inside Svc. 200 fits two
  // classes and pins the test order, while pairs such as 39 and 40 or 453 and 454 pin the range
  // ends.
  const Case cases[] = {
      {0, MessageClass::Net},
      {2, MessageClass::Ignored},
      {4, MessageClass::Net},
      {10, MessageClass::Ignored},
      {14, MessageClass::Ignored},
      {15, MessageClass::Net},
      {16, MessageClass::Ignored},
      {39, MessageClass::Ignored},
      {40, MessageClass::Svc},
      {63, MessageClass::Svc},
      {64, MessageClass::Ignored},
      {69, MessageClass::Ignored},
      {73, MessageClass::Ignored},
      {77, MessageClass::Svc},
      {101, MessageClass::BaseUserMessage},
      {102, MessageClass::Ignored},
      {200, MessageClass::BaseUserMessage},
      {205, MessageClass::BaseGameEvent},
      {214, MessageClass::BaseGameEvent},
      {215, MessageClass::Ignored},
      {301, MessageClass::Cs2UserMessage},
      {311, MessageClass::Ignored},
      {389, MessageClass::Cs2UserMessage},
      {390, MessageClass::Ignored},
      {450, MessageClass::Cs2GameEvent},
      {453, MessageClass::Cs2GameEvent},
      {454, MessageClass::Ignored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(classify_message(c.type), c.expected);
  }
}

TEST(ServerInfoValues, ClassIdWidth) {
  struct Case {
    std::optional<int32_t> max_classes;
    uint32_t width;
  };
  // The width grows at powers of two: 1023 gives 9 + 1 = 10 bits and 1024 gives 10 + 1 = 11.
  const Case cases[] = {{std::nullopt, 0}, {0, 0}, {-5, 0}, {1, 1}, {204, 8}, {1000, 10}, {1023, 10}, {1024, 11}};
  for (const Case& c : cases) {
    // -999 only labels the absent case in the trace; the function still receives nullopt.
    SCOPED_TRACE(c.max_classes.value_or(-999));
    EXPECT_EQ(class_id_width(c.max_classes), c.width);
  }
}

TEST(ServerInfoValues, GameBuildBetweenUnknownAndSlash) {
  struct Case {
    const char* game_dir;
    std::optional<uint32_t> build;
  };
  // The rejected rows fail for different reasons: no digits, a letter among the digits, a lone
  // '+', no closing slash, no "unknown" at all, and a number too large for 32 bits.
  const Case cases[] = {
      {"/opt/unknown12345/csgo", 12345u}, {"unknown+7/x", 7u},
      {"unknown/x", std::nullopt},        {"unknown12a5/x", std::nullopt},
      {"unknown+/x", std::nullopt},       {"unknown123", std::nullopt},
      {"C:\\game\\csgo", std::nullopt},   {"unknown99999999999/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game_dir);
    EXPECT_EQ(parse_game_build(c.game_dir), c.build);
  }
}

}  // namespace
}  // namespace tessel::parser::demo
