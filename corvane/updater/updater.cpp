/*
 * Carries an update through check, download and install, tied together by a handle number. check
 * stores the manifest under a new handle, download adds the package bytes to it once their
 * signature is verified, and install runs nothing unless those bytes are present. The mutex guards
 * the handle map and the counter; it is released during network transfers, event callbacks and the
 * installer run, so close can come in between.
 */
#include "corvane/updater/updater.h"

#include <sys/stat.h>

#include <fstream>

#include "corvane/commands/cs2_inspect.h"
#include "corvane/updater/fetch.h"
#include "corvane/updater/signature.h"

namespace corvane::updater {

using nlohmann::json;

Updater::Updater(context::UpdaterConfig config, std::string current_version, std::filesystem::path installer_dir,
                 bool allow_insecure_for_tests)
    : config_(std::move(config)),
      current_version_(std::move(current_version)),
      installer_dir_(std::move(installer_dir)),
      allow_insecure_for_tests_(allow_insecure_for_tests) {}

Result<std::optional<FoundUpdate>> Updater::check() {
  if (config_.pubkey.empty()) return error("no updater public key was configured for this build");
  if (config_.endpoints.empty()) return error("no release endpoint was configured for this build");
  FetchOptions options;
  options.allow_insecure_for_tests = allow_insecure_for_tests_;
  std::string last_error;
  // Later endpoints are tried only when a fetch fails. The first one that answers decides: a
  // malformed manifest or a version that isn't newer ends the check.
  for (const std::string& endpoint : config_.endpoints) {
    auto text = fetch(endpoint, options);
    if (!text) {
      last_error = text.error().text;
      continue;
    }
    auto manifest = parse_manifest(*text);
    if (!manifest) return manifest.error();
    if (!is_newer_version(manifest->version, current_version_)) return std::optional<FoundUpdate>{};
    std::lock_guard<std::mutex> lock(mutex_);
    int64_t rid = next_rid_++;
    // The handle keeps its own copy, so download uses the address and signature found here, not
    // values passed back by the caller.
    handles_[rid] = Handle{*manifest, std::nullopt};
    return std::optional<FoundUpdate>(FoundUpdate{rid, std::move(*manifest)});
  }
  return error(last_error);
}

Status Updater::download(int64_t rid, const UpdateEventSink& on_event) {
  // Copied under the lock so that the transfer can run without it, even if the handle is closed
  // meanwhile.
  UpdateManifest manifest;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(rid);
    if (it == handles_.end()) return error("unknown update handle");
    manifest = it->second.manifest;
  }
  FetchOptions options;
  options.allow_insecure_for_tests = allow_insecure_for_tests_;
  options.on_start = [&](std::optional<uint64_t> length) {
    // An unknown length is sent as null.
    on_event({{"event", "Started"}, {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
  };
  options.on_chunk = [&](size_t bytes) { on_event({{"event", "Progress"}, {"data", {{"chunkLength", bytes}}}}); };
  auto package = fetch(manifest.package_url, options);
  if (!package) return package.error();
  // Verification precedes "Finished" and the store below, so a refused package produces neither.
  if (auto verified = verify_package(*package, manifest.signature, config_.pubkey); !verified) return verified;
  on_event({{"event", "Finished"}});
  std::lock_guard<std::mutex> lock(mutex_);
  // Looked up again because the handle may have been closed during the transfer; the earlier
  // iterator could be dangling.
  auto it = handles_.find(rid);
  if (it == handles_.end()) return error("unknown update handle");
  it->second.verified_package = std::move(*package);
  return ok();
}

Status Updater::install(int64_t rid) {
  std::string package;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = handles_.find(rid);
    if (it == handles_.end() || !it->second.verified_package) return error("the update has not been downloaded");
    package = *it->second.verified_package;
  }
  std::error_code ec;
  std::filesystem::create_directories(installer_dir_, ec);
  std::filesystem::path installer = installer_dir_ / "corvane-update-installer";
  {
    // The inner scope closes the file before it is started; Linux refuses to execute a file that
    // is still open for writing.
    std::ofstream out(installer, std::ios::binary | std::ios::trunc);
    out.write(package.data(), static_cast<std::streamsize>(package.size()));
    if (!out) return error("the update could not be written");
  }
  ::chmod(installer.c_str(), 0700);
  platform::SpawnSpec spec;
  spec.program = installer;
  spec.args = {"--passive"};  // progress shown, no questions
  auto status = commands::run_and_wait(spec);
  // A failure to launch and an unsuccessful exit are reported separately.
  if (!status) return error("the update installer could not start: " + status.error().text);
  if (!status->success()) return error("the update installer failed: " + status->text());
  return ok();
}

void Updater::close(int64_t rid) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Erasing an unknown handle does nothing; erasing a known one also frees its downloaded package.
  handles_.erase(rid);
}

}  // namespace corvane::updater
