/*
 * Registers three handlers that read a call's arguments, pass the work to functions in `commands`,
 * and turn the outcome into JSON or an error. Failures are returned as values, and the drop
 * resolver also converts standard exceptions into errors. Its handler refers to the application by
 * reference, so the application must outlive any call to it.
 */
#include "corvane/shell/shell_commands.h"

#include "corvane/commands/cs2_inspect.h"
#include "corvane/commands/dropped_files.h"
#include "corvane/commands/legacy_ui_state.h"
#include "corvane/framework/desktop_app.h"
#include "corvane/platform/app_paths.h"
#include "corvane/shell/shell_texts.h"
#include "corvane/text.h"

namespace corvane::shell {

using framework::CommandCall;
using framework::CommandResult;
using nlohmann::json;

void register_shell_commands(framework::DesktopApp& app) {
  framework::CommandRouter& router = app.router();
  router.add_shell_command("read_legacy_ui_state", [](const CommandCall&) -> CommandResult {
    auto text = commands::read_legacy_ui_state(platform::app_data_root());
    if (!text) return text.error();
    // Two layers are unwrapped: the Result was checked above, and an empty optional inside it is a
    // success that the page receives as null.
    return *text ? json(**text) : json(nullptr);
  });
  router.add_shell_command("launch_cs2_inspect", [](const CommandCall& call) -> CommandResult {
    auto hex = framework::string_arg(call, "hex");
    if (!hex) return hex.error();
    auto launched = commands::launch_cs2_inspect(*hex);
    if (!launched) return launched.error();
    // Null stands for success with nothing to hand back.
    return json(nullptr);
  });
  // The blocking part runs on a worker of the blocking pool; each DevTools call it makes is
  // performed by the main thread, which stays free for them.
  router.add_shell_command("resolve_dropped_file_paths", [&app](const CommandCall& call) -> CommandResult {
    auto token = framework::string_arg(call, "token");
    if (!token) return token.error();
    // Only a call from the window whose label matches the configured one is accepted; the check
    // comes before any DevTools work starts.
    if (call.window != app.context().window.label) return error(texts::kNotWebviewWindow);
    // A placeholder, since the variable must be declared outside the try block. It is either
    // overwritten by the resolver's result or left behind by the return in the catch.
    Result<std::vector<std::string>> paths = error("");
    try {
      commands::DevToolsCall devtools = [&app](const std::string& method, const json& params) {
        return app.call_devtools_method(method, params);
      };
      paths = commands::resolve_dropped_files_blocking(devtools, *token);
    } catch (const std::exception& e) {
      return error(fill(texts::kResolverTaskFailed, {e.what()}));
    }
    if (!paths) return paths.error();
    return json(*paths);
  }, framework::CommandThread::Blocking);
}

}  // namespace corvane::shell
