#include "corvane/updater/updater_plugin.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>

#include "corvane/commands/cs2_inspect.h"
#include "corvane/framework/desktop_app.h"
#include "corvane/platform/app_paths.h"
#include "corvane/shell/shell_paths.h"
#include "corvane/updater/fetch.h"
#include "corvane/updater/signature.h"
#include "corvane/updater/update_manifest.h"

namespace corvane::updater {

using framework::CommandCall;
using framework::CommandResult;
using nlohmann::json;

namespace {

struct Handle {
  UpdateManifest manifest;
  std::optional<std::string> verified_package;
};

struct Updates {
  std::mutex mutex;
  int64_t next_rid = 1;
  std::map<int64_t, Handle> handles;
};

Result<int64_t> rid_arg(const CommandCall& call) {
  auto it = call.args.find("rid");
  if (it == call.args.end() || !it->is_number_integer()) return error("invalid args `rid` for command `" + call.command + "`");
  return it->get<int64_t>();
}

}  // namespace

void register_updater_commands(framework::DesktopApp& app) {
  auto updates = std::make_shared<Updates>();
  const context::UpdaterConfig& config = app.context().updater;
  const std::string current = app.context().version;
  framework::CommandRouter& router = app.router();

  router.add_plugin_command("plugin:updater|check", [updates, &config, current](const CommandCall&) -> CommandResult {
    if (config.pubkey.empty()) return error("no updater public key was configured for this build");
    if (config.endpoints.empty()) return error("no release endpoint was configured for this build");
    std::string last_error;
    for (const std::string& endpoint : config.endpoints) {
      auto text = fetch(endpoint);
      if (!text) {
        last_error = text.error();
        continue;
      }
      auto manifest = parse_manifest(*text);
      if (!manifest) return Error{manifest.error()};
      if (!is_newer_version(manifest->version, current)) return json(nullptr);
      std::lock_guard<std::mutex> lock(updates->mutex);
      int64_t rid = updates->next_rid++;
      json answer = {{"rid", rid}, {"currentVersion", current}, {"version", manifest->version},
                     {"body", manifest->notes}, {"rawJson", manifest->raw}};
      updates->handles[rid] = Handle{std::move(*manifest), std::nullopt};
      return answer;
    }
    return error(last_error);
  });

  auto download = [updates, &config](const CommandCall& call) -> CommandResult {
    auto rid = rid_arg(call);
    if (!rid) return Error{rid.error()};
    std::optional<int64_t> channel;
    if (auto c = framework::channel_arg(call, "onEvent")) channel = *c;
    UpdateManifest manifest;
    {
      std::lock_guard<std::mutex> lock(updates->mutex);
      auto it = updates->handles.find(*rid);
      if (it == updates->handles.end()) return error("unknown update handle");
      manifest = it->second.manifest;
    }
    FetchOptions options;
    options.on_start = [&](std::optional<uint64_t> length) {
      if (channel) call.send(*channel, {{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
    };
    options.on_chunk = [&](size_t bytes) {
      if (channel) call.send(*channel, {{"event", "Progress"}, {"data", {{"chunkLength", bytes}}}});
    };
    auto package = fetch(manifest.package_url, options);
    if (!package) return Error{package.error()};
    if (auto verified = verify_package(*package, manifest.signature, config.pubkey); !verified)
      return Error{verified.error()};
    if (channel) call.send(*channel, {{"event", "Finished"}});
    std::lock_guard<std::mutex> lock(updates->mutex);
    auto it = updates->handles.find(*rid);
    if (it == updates->handles.end()) return error("unknown update handle");
    it->second.verified_package = std::move(*package);
    return json(nullptr);
  };

  auto install = [updates](const CommandCall& call) -> CommandResult {
    auto rid = rid_arg(call);
    if (!rid) return Error{rid.error()};
    std::string package;
    {
      std::lock_guard<std::mutex> lock(updates->mutex);
      auto it = updates->handles.find(*rid);
      if (it == updates->handles.end() || !it->second.verified_package) return error("the update has not been downloaded");
      package = *it->second.verified_package;
    }
    auto app_data = platform::app_data_root();
    if (!app_data) return error("no application-data folder for the update");
    std::filesystem::path folder = shell::data_folder(*app_data) / "updates";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::filesystem::path installer = folder / "corvane-update-installer";
    {
      std::ofstream out(installer, std::ios::binary | std::ios::trunc);
      out.write(package.data(), static_cast<std::streamsize>(package.size()));
      if (!out) return error("the update could not be written");
    }
    ::chmod(installer.c_str(), 0700);
    platform::SpawnSpec spec;
    spec.program = installer;
    spec.args = {"--passive"};  // progress shown, no questions
    auto status = commands::run_and_wait(spec);
    if (!status) return Error{status.error()};
    if (!status->success()) return error("the update installer failed: " + status->text());
    return json(nullptr);
  };

  router.add_plugin_command("plugin:updater|download", download);
  router.add_plugin_command("plugin:updater|install", install);
  router.add_plugin_command("plugin:updater|download_and_install", [download, install](const CommandCall& call) -> CommandResult {
    auto downloaded = download(call);
    if (!downloaded) return downloaded;
    return install(call);
  });
  router.add_plugin_command("plugin:resources|close", [updates](const CommandCall& call) -> CommandResult {
    auto rid = rid_arg(call);
    if (!rid) return Error{rid.error()};
    std::lock_guard<std::mutex> lock(updates->mutex);
    updates->handles.erase(*rid);
    return json(nullptr);
  });
}

}  // namespace corvane::updater
