#include "corvane/commands/cs2_inspect.h"

#include <gtest/gtest.h>

namespace corvane::commands {
namespace {

TEST(Cs2Inspect, PayloadRules) {
  // Mixed letter case shows that both a-f and A-F pass; the link keeps the payload's case as
  // given.
  const std::string twelve = "00A1b2C3d4E5";
  struct Case {
    const char* name;
    std::string hex;
    bool valid;
  } cases[] = {
      {"twelve digits", twelve, true},
      {"surrounding spaces are trimmed", "  " + twelve + "\n", true},
      {"8192 digits", std::string(8192, 'f'), true},
      {"odd count", "0123456789ABC", false},
      {"too short", "0123456789", false},
      {"8194 digits", std::string(8194, 'a'), false},
      {"0x prefix", "0x" + twelve, false},
      {"inner space", "00A1b2 C3d4E5", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inspect_link(c.hex).has_value(), c.valid);
  }
  EXPECT_EQ(*inspect_link(" " + twelve + " "),
            "steam://rungame/730/76561202255233023/+csgo_econ_action_preview%20" + twelve);
}

TEST(Cs2Inspect, RunsTheProtocolHandlerAndReportsItsOutcome) {
  platform::SpawnSpec seen;
  // The returned lambda copies code, whose parameter is gone once exit_with returns, and refers to
  // seen, which lives until the test ends.
  auto exit_with = [&](int code) {
    return [&seen, code](const platform::SpawnSpec& spec) -> Result<platform::ExitStatus> {
      seen = spec;
      platform::ExitStatus status;
      status.code = code;
      return status;
    };
  };
  EXPECT_TRUE(launch_cs2_inspect("0011223344556677", exit_with(0)).has_value());
  ASSERT_EQ(seen.args.size(), 1u);
  // The escape %20 ends before the payload, so its leading zeros follow directly and read as
  // %200011.
  EXPECT_EQ(seen.args[0], "steam://rungame/730/76561202255233023/+csgo_econ_action_preview%200011223344556677");

  EXPECT_EQ(launch_cs2_inspect("0011223344556677", exit_with(2)).error().text, "Steam 协议处理器退出码：exit code: 2");
  auto cannot_start = [](const platform::SpawnSpec&) -> Result<platform::ExitStatus> { return error("denied"); };
  EXPECT_EQ(launch_cs2_inspect("0011223344556677", cannot_start).error().text, "无法调用 Windows Steam 协议处理器：denied");
  // The runner would report success here, so the error shows that the payload check comes first.
  EXPECT_EQ(launch_cs2_inspect("xyz", exit_with(0)).error().text, "CS2 检视载荷格式无效");
}

}  // namespace
}  // namespace corvane::commands
