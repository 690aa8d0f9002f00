/*
 * Tests the router without a server: who may run which command, which error text each refusal
 * gives, and how the argument helpers treat bad input. Handlers count their runs, so a refusal is
 * shown to happen before the handler and not merely in its answer.
 */
#include "corvane/framework/command_router.h"

#include <gtest/gtest.h>

namespace corvane::framework {
namespace {

using nlohmann::json;

// Allows plugin:app|name as well, which no test registers, to reach the case of a command that is
// permitted but absent.
context::PermissionSet permissions() {
  return context::PermissionSet({"plugin:app|version", "plugin:app|name"}, {"main"}, {}, {});
}

CommandCall call(std::string window, std::string command, json args = json::object()) {
  CommandCall c;
  c.window = std::move(window);
  c.command = std::move(command);
  c.args = std::move(args);
  return c;
}

TEST(CommandRouter, ChecksPermissionsBeforeRunningPluginCommands) {
  CommandRouter router(permissions());
  int runs = 0;
  router.add_plugin_command("plugin:app|version", [&](const CommandCall&) -> CommandResult {
    ++runs;
    return json("2.9.2");
  });
  // Registered but not permitted, so its refusal can come only from the permission set.
  router.add_plugin_command("plugin:dialog|message", [&](const CommandCall&) -> CommandResult {
    ++runs;
    return json(nullptr);
  });
  router.add_shell_command("read_legacy_ui_state", [&](const CommandCall&) -> CommandResult {
    ++runs;
    return json("state");
  });

  EXPECT_EQ(*router.invoke(call("main", "plugin:app|version")), "2.9.2");
  EXPECT_EQ(*router.invoke(call("main", "read_legacy_ui_state")), "state");  // no permission entry needed
  EXPECT_EQ(runs, 2);

  // ASSERT stops the test here if the call succeeded, since reading error() below needs a failed
  // result.
  auto refused = router.invoke(call("main", "plugin:dialog|message"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().text.find("not allowed"), std::string::npos);
  // The same command that ran on main is refused on another window: the permission depends on
  // both.
  EXPECT_FALSE(router.invoke(call("other", "plugin:app|version")).has_value());
  EXPECT_EQ(runs, 2);  // neither refused command ran

  EXPECT_EQ(router.invoke(call("main", "plugin:app|name")).error().text,
            "plugin:app|name is not available in this desktop host");
  EXPECT_EQ(router.invoke(call("main", "no_such_command")).error().text, "command no_such_command not found");
}

TEST(CommandRouter, ArgumentHelpersRefuseMissingAndMistypedArguments) {
  // hex is a number where a text is expected, token is missing, and cb is a proper callback, so
  // one call covers the three outcomes.
  CommandCall c = call("main", "launch_cs2_inspect", {{"hex", 5}, {"cb", {{"__channel", 3}}}});
  EXPECT_EQ(string_arg(c, "hex").error().text, "invalid args `hex` for command `launch_cs2_inspect`: invalid type: expected a string");
  EXPECT_EQ(string_arg(c, "token").error().text,
            "invalid args `token` for command `launch_cs2_inspect`: command launch_cs2_inspect missing required key token");
  EXPECT_EQ(*channel_arg(c, "cb"), 3);
  // The argument is present but is a number, which must be refused before its __channel member is
  // looked up.
  EXPECT_FALSE(channel_arg(c, "hex").has_value());
}

}  // namespace
}  // namespace corvane::framework
