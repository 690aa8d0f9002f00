#include "corvane/framework/plugins.h"

#include <filesystem>
#include <future>

#include "corvane/commands/cs2_inspect.h"
#include "corvane/framework/desktop_app.h"
#include "corvane/framework/file_dialog.h"
#include "corvane/platform/protocol_handler.h"

namespace corvane::framework {

using nlohmann::json;

namespace {

// Runs a window action on the main thread.
CommandHandler window_action(DesktopApp& app, std::function<Result<json>(ChromiumWindow&)> action) {
  return [&app, action](const CommandCall&) -> CommandResult {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    app.post([&app, promise, action] {
      auto window = app.window();
      promise->set_value(window ? action(**window) : CommandResult(Error{window.error()}));
    });
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return error("window action timed out");
    return future.get();
  };
}

CommandResult from_status(const Status& status) {
  if (!status) return Error{status.error()};
  return json(nullptr);
}

CommandResult open_with_desktop(const std::string& target) {
  auto status = commands::run_and_wait(platform::protocol_handler_command(target));
  if (!status) return Error{status.error()};
  if (!status->success()) return error("the desktop opener failed: " + status->text());
  return json(nullptr);
}

}  // namespace

void register_plugin_commands(DesktopApp& app) {
  CommandRouter& router = app.router();
  const context::ApplicationContext& ctx = app.context();

  router.add_plugin_command("plugin:app|version", [&ctx](const CommandCall&) -> CommandResult { return json(ctx.version); });
  router.add_plugin_command("plugin:app|name", [&ctx](const CommandCall&) -> CommandResult { return json(ctx.product_name); });
  router.add_plugin_command("plugin:app|identifier",
                            [&ctx](const CommandCall&) -> CommandResult { return json(ctx.identifier); });

  router.add_plugin_command("plugin:window|minimize", window_action(app, [](ChromiumWindow& w) { return from_status(w.minimize()); }));
  auto toggle = window_action(app, [](ChromiumWindow& w) { return from_status(w.toggle_maximize()); });
  router.add_plugin_command("plugin:window|toggle_maximize", toggle);
  router.add_plugin_command("plugin:window|internal_toggle_maximize", toggle);
  router.add_plugin_command("plugin:window|is_maximized", window_action(app, [](ChromiumWindow& w) -> CommandResult {
                              auto maximized = w.is_maximized();
                              if (!maximized) return Error{maximized.error()};
                              return json(*maximized);
                            }));
  router.add_plugin_command("plugin:window|close", [&app](const CommandCall&) -> CommandResult {
    app.request_main_window_close();
    return json(nullptr);
  });
  // The browser window keeps its desktop frame here, which does the dragging itself.
  router.add_plugin_command("plugin:window|start_dragging", [](const CommandCall&) -> CommandResult { return json(nullptr); });
  router.add_plugin_command("plugin:window|title", [&ctx](const CommandCall&) -> CommandResult { return json(ctx.window.title); });

  router.add_plugin_command("plugin:clipboard-manager|write_text", [&app](const CommandCall& call) -> CommandResult {
    std::string text = call.args.value("text", std::string());
    std::string expression =
        "(() => { const t = document.createElement('textarea'); t.value = " + json(text).dump() +
        "; document.body.appendChild(t); t.select(); const ok = document.execCommand('copy'); t.remove(); return ok; })()";
    // execCommand('copy') needs a focused document; a window the desktop has not focused
    // (another window in front, or none at all) would refuse it at random.
    if (auto focus = app.call_devtools_method("Emulation.setFocusEmulationEnabled", {{"enabled", true}}); !focus)
      return Error{focus.error()};
    auto result = app.call_devtools_method("Runtime.evaluate",
                                           {{"expression", expression}, {"userGesture", true}, {"returnByValue", true}});
    if (!result) return Error{result.error()};
    if ((*result)["result"].value("value", false) != true) return error("the clipboard could not be written");
    return json(nullptr);
  });

  router.add_plugin_command("plugin:dialog|open", [&app](const CommandCall& call) -> CommandResult {
    commands::DevToolsCall wait_for_user = [&app](const std::string& method, const json& params) {
      return app.call_devtools_method(method, params, std::chrono::hours(24));
    };
    commands::DevToolsCall devtools = [&app](const std::string& method, const json& params) {
      return app.call_devtools_method(method, params);
    };
    return open_file_dialog(wait_for_user, devtools, call.args.value("options", json::object()));
  });

  router.add_plugin_command("plugin:opener|open_url", [&router](const CommandCall& call) -> CommandResult {
    auto url = string_arg(call, "url");
    if (!url) return Error{url.error()};
    if (!router.permissions().opener_may_open("open_url", *url))
      return error("Not allowed to open url " + *url);
    return open_with_desktop(*url);
  });
  router.add_plugin_command("plugin:opener|reveal_item_in_dir", [](const CommandCall& call) -> CommandResult {
    auto paths = call.args.find("paths");
    if (paths == call.args.end() || !paths->is_array() || paths->empty() || !(*paths)[0].is_string())
      return error("invalid args `paths` for command `reveal_item_in_dir`");
    std::filesystem::path path = (*paths)[0].get<std::string>();
    std::error_code ec;
    if (!path.is_absolute() || !std::filesystem::exists(path, ec)) return error("path not found: " + path.string());
    return open_with_desktop(path.parent_path().string());
  });

  router.add_plugin_command("plugin:process|restart", [&app](const CommandCall&) -> CommandResult {
    app.request_exit(kRestartExitCode);
    return json(nullptr);
  });
}

}  // namespace corvane::framework
