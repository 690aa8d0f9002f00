/*
 * Exposes the updater to the page as router commands. They all share one Updater, so the `rid`
 * returned by check is valid in download, install and close. Each command reads its arguments from
 * the call, forwards to the updater and turns the result into JSON or an error; JSON null stands
 * for success without data, or for no update in the case of check.
 */
#include "corvane/updater/updater_plugin.h"

#include "corvane/framework/desktop_app.h"
#include "corvane/platform/app_paths.h"
#include "corvane/shell/shell_paths.h"
#include "corvane/updater/updater.h"

namespace corvane::updater {

using framework::CommandCall;
using framework::CommandResult;
using nlohmann::json;

namespace {

Result<int64_t> rid_arg(const CommandCall& call) {
  auto it = call.args.find("rid");
  // A missing `rid` and one that isn't an integer, such as "1" or 1.5, give the same error.
  if (it == call.args.end() || !it->is_number_integer()) return error("invalid args `rid` for command `" + call.command + "`");
  return it->get<int64_t>();
}

CommandResult null_or_error(const Status& status) {
  if (!status) return status.error();
  return json(nullptr);
}

}  // namespace

void register_updater_commands(framework::DesktopApp& app) {
  auto app_data = platform::app_data_root();
  std::filesystem::path installer_dir =
      app_data ? shell::data_folder(*app_data) / "updates" : std::filesystem::temp_directory_path() / "corvane-updates";
  // Each command's lambda holds a shared pointer, which keeps the updater alive after this
  // function returns.
  auto updater = std::make_shared<Updater>(app.context().updater, app.context().version, installer_dir);
  framework::CommandRouter& router = app.router();
  std::string current = app.context().version;

  // Used for the commands that wait on the network or on the installer process.
  constexpr auto kBlocking = framework::CommandThread::Blocking;
  router.add_plugin_command("plugin:updater|check", [updater, current](const CommandCall&) -> CommandResult {
    auto found = updater->check();
    if (!found) return found.error();
    // The outer result says whether the check worked, the inner optional whether it found a newer
    // release.
    if (!*found) return json(nullptr);
    const FoundUpdate& update = **found;
    return json{{"rid", update.rid}, {"currentVersion", current}, {"version", update.manifest.version},
                {"body", update.manifest.notes}, {"rawJson", update.manifest.raw}};
  }, kBlocking);
  auto download = [updater](const CommandCall& call) -> CommandResult {
    auto rid = rid_arg(call);
    if (!rid) return rid.error();
    auto channel = framework::channel_arg(call, "onEvent");
    return null_or_error(updater->download(*rid, [&](const json& event) {
      // Without an `onEvent` channel the download still runs and its events are dropped.
      if (channel) call.send(*channel, event);
    }));
  };
  auto install = [updater](const CommandCall& call) -> CommandResult {
    auto rid = rid_arg(call);
    if (!rid) return rid.error();
    return null_or_error(updater->install(*rid));
  };
  router.add_plugin_command("plugin:updater|download", download, kBlocking);
  router.add_plugin_command("plugin:updater|install", install, kBlocking);
  // Both steps read the same `rid` from one call, and a failed download returns before install is
  // reached.
  router.add_plugin_command("plugin:updater|download_and_install", [download, install](const CommandCall& call) -> CommandResult {
    auto downloaded = download(call);
    if (!downloaded) return downloaded;
    return install(call);
  }, kBlocking);
  router.add_plugin_command("plugin:resources|close", [updater](const CommandCall& call) -> CommandResult {
    auto rid = rid_arg(call);
    if (!rid) return rid.error();
    updater->close(*rid);
    return json(nullptr);
  });
}

}  // namespace corvane::updater
