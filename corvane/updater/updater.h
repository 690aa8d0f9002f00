// The updater: checks the release manifest, downloads the platform's package and verifies it
// against the configured public key, and runs the verified installer. Found updates are kept
// under a handle number until closed.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "corvane/context/application_context.h"
#include "corvane/result.h"
#include "corvane/updater/update_manifest.h"

namespace corvane::updater {

struct FoundUpdate {
  int64_t rid = 0;
  UpdateManifest manifest;
};

// One progress event: {"event": "Started", "data": {"contentLength": n}}, "Progress" with
// "chunkLength", or "Finished".
using UpdateEventSink = std::function<void(const nlohmann::json& event)>;

class Updater {
 public:
  // `installer_dir` receives the verified installer. `allow_insecure_for_tests` also reads
  // file:// and http:// addresses; the program never sets it.
  Updater(context::UpdaterConfig config, std::string current_version, std::filesystem::path installer_dir,
          bool allow_insecure_for_tests = false);

  // A newer release, or nothing when the manifest's version is not newer.
  Result<std::optional<FoundUpdate>> check();
  // Downloads and verifies; nothing is kept when the signature does not check out.
  Status download(int64_t rid, const UpdateEventSink& on_event);
  // Runs the verified installer with "--passive" and waits for it.
  Status install(int64_t rid);
  void close(int64_t rid);

 private:
  context::UpdaterConfig config_;
  std::string current_version_;
  std::filesystem::path installer_dir_;
  bool allow_insecure_for_tests_;
  std::mutex mutex_;
  int64_t next_rid_ = 1;
  struct Handle {
    UpdateManifest manifest;
    std::optional<std::string> verified_package;
  };
  std::map<int64_t, Handle> handles_;
};

}  // namespace corvane::updater
