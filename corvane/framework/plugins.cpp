/*
 * Fills the application's command router with handlers named "plugin:<plugin>|<command>", which
 * the page calls by that text. Handlers keep references to the application, its context and the
 * router, so those must outlive every call. Window actions look the window up anew on each call,
 * GTK work is bound to the main thread, and the file dialog is given a blocking thread. A command
 * without a value answers JSON null, and failures return as error results.
 */
#include "corvane/framework/plugins.h"

#include <filesystem>

#include "corvane/commands/cs2_inspect.h"
#include "corvane/framework/desktop_app.h"
#include "corvane/platform/protocol_handler.h"

namespace corvane::framework {

using nlohmann::json;

namespace {

// A window action; plugin window commands run on the main thread.
CommandHandler window_action(DesktopApp& app, std::function<CommandResult(MainWindow&)> action) {
  // The action is copied into the handler, while the window is fetched per call: it may not exist
  // yet or may be gone, and then the page gets an error instead of a null dereference.
  return [&app, action](const CommandCall&) -> CommandResult {
    MainWindow* window = app.window();
    if (!window) return error("window not found");
    return action(*window);
  };
}

// Turns a bare success or failure into a command answer; JSON null stands for success without a
// value.
CommandResult from_status(const Status& status) {
  if (!status) return status.error();
  return json(nullptr);
}

// Two failures are told apart: no exit status was obtained at all, or the opener ran and reported
// failure, in which case its status text goes into the message.
CommandResult open_with_desktop(const std::string& target) {
  auto status = commands::run_and_wait(platform::protocol_handler_command(target));
  if (!status) return status.error();
  if (!status->success()) return error("the desktop opener failed: " + status->text());
  return json(nullptr);
}

}  // namespace

// Handlers capture by reference, so this must be called with an application object that stays in
// place while the router is in use.
void register_plugin_commands(DesktopApp& app) {
  CommandRouter& router = app.router();
  const context::ApplicationContext& ctx = app.context();
  constexpr auto kMain = CommandThread::Main;

  router.add_plugin_command("plugin:app|version", [&ctx](const CommandCall&) -> CommandResult { return json(ctx.version); }, kMain);
  router.add_plugin_command("plugin:app|name", [&ctx](const CommandCall&) -> CommandResult { return json(ctx.product_name); }, kMain);
  router.add_plugin_command("plugin:app|identifier",
                            [&ctx](const CommandCall&) -> CommandResult { return json(ctx.identifier); }, kMain);

  router.add_plugin_command("plugin:window|minimize", window_action(app, [](MainWindow& w) -> CommandResult {
                              w.minimize();
                              return json(nullptr);
                            }), kMain);
  auto toggle = window_action(app, [](MainWindow& w) -> CommandResult {
    w.toggle_maximize();
    return json(nullptr);
  });
  // Both names share one handler, so the two commands cannot drift apart.
  router.add_plugin_command("plugin:window|toggle_maximize", toggle, kMain);
  router.add_plugin_command("plugin:window|internal_toggle_maximize", toggle, kMain);
  router.add_plugin_command("plugin:window|is_maximized",
                            window_action(app, [](MainWindow& w) -> CommandResult { return json(w.is_maximized()); }), kMain);
  // Closing goes through the application and not through window_action, so this handler does not
  // answer "window not found".
  router.add_plugin_command("plugin:window|close", [&app](const CommandCall&) -> CommandResult {
    app.request_main_window_close();
    return json(nullptr);
  }, kMain);
  // The page agent script calls this on a press in the drag region, and a failed status reaches
  // its catch.
  router.add_plugin_command("plugin:window|start_dragging",
                            window_action(app, [](MainWindow& w) { return from_status(w.start_dragging()); }), kMain);
  router.add_plugin_command("plugin:window|title", [&ctx](const CommandCall&) -> CommandResult { return json(ctx.window.title); }, kMain);

  router.add_plugin_command("plugin:clipboard-manager|write_text", [](const CommandCall& call) -> CommandResult {
    auto text = call.args.find("text");
    if (text == call.args.end() || !text->is_string()) return error("invalid args `text` for command `write_text`");
    std::string value = *text;
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // The length is in bytes, not characters: "né" passes 3 in UTF-8.
    gtk_clipboard_set_text(clipboard, value.c_str(), static_cast<gint>(value.size()));
    // With no target list, every format offered may be stored by a clipboard manager, so the text
    // can outlive this process.
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
    return json(nullptr);
  }, kMain);

  router.add_plugin_command("plugin:dialog|open", [&app](const CommandCall& call) -> CommandResult {
    // Missing options become an empty object, so the dialog code gets a JSON value either way.
    return app.dialogs().open_files(call.args.value("options", json::object()));
  }, CommandThread::Blocking);

  router.add_plugin_command("plugin:opener|open_url", [&router](const CommandCall& call) -> CommandResult {
    auto url = string_arg(call, "url");
    if (!url) return url.error();
    // This check depends on the URL itself, so it has to come before the opener is started.
    if (!router.permissions().opener_may_open("open_url", *url))
      return error("Not allowed to open url " + *url);
    return open_with_desktop(*url);
  });
  router.add_plugin_command("plugin:opener|reveal_item_in_dir", [](const CommandCall& call) -> CommandResult {
    auto paths = call.args.find("paths");
    // The emptiness test must precede the access to element 0; only that first path is used.
    if (paths == call.args.end() || !paths->is_array() || paths->empty() || !(*paths)[0].is_string())
      return error("invalid args `paths` for command `reveal_item_in_dir`");
    std::filesystem::path path = (*paths)[0].get<std::string>();
    std::error_code ec;
    // The error_code overload does not throw; a failed lookup counts as not found.
    if (!path.is_absolute() || !std::filesystem::exists(path, ec)) return error("path not found: " + path.string());
    // Opens the containing folder: /home/u/demos/a.dem opens /home/u/demos.
    return open_with_desktop(path.parent_path().string());
  });

  router.add_plugin_command("plugin:process|restart", [&app](const CommandCall&) -> CommandResult {
    // The reserved code marks this exit request as a restart.
    app.request_exit(kRestartExitCode);
    return json(nullptr);
  });
}

}  // namespace corvane::framework
