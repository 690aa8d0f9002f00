/*
 * Builds the backend's environment and starts the process with both output streams going to one
 * log file. start_backend_server opens the log, duplicates its descriptor, fills a SpawnSpec with
 * the result of backend_environment and hands it to platform::spawn. Each failure returns no child
 * and a message instead, so a caller tests child first.
 */
#include "corvane/shell/backend_launch.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "corvane/platform/system_error.h"
#include "corvane/shell/shell_paths.h"
#include "corvane/shell/shell_texts.h"

namespace corvane::shell {

std::vector<std::pair<std::string, std::string>> backend_environment(const BackendLaunch& launch) {
  std::vector<std::pair<std::string, std::string>> env = {
      {"CS2_QUORVIS_PORT", std::to_string(launch.port)},
      {"CS2_QUORVIS_INSTANCE_ID", launch.instance_id},
      {"CS2_QUORVIS_EDITION", texts::kEdition},
      {"PYTHONNOUSERSITE", "1"},
      {"PYTHONDONTWRITEBYTECODE", "1"},
      {"PYTHONUNBUFFERED", "1"},
      {"PYTHONFAULTHANDLER", "1"},
      {"CS2_QUORVIS_CONFIG", (launch.data_dir / "cs2-quorvis.config.json").string()},
      {"CS2_QUORVIS_LOG_DIR", logs_folder_of(launch.data_dir).string()},
      {"CS2_QUORVIS_DATA_DIR", launch.data_dir.string()},
  };
  // With an error code passed in, is_directory gives false instead of throwing, so an absent
  // folder just leaves the variable out.
  std::error_code ec;
  std::filesystem::path bundle = launch.resource_dir / "data";
  if (std::filesystem::is_directory(bundle, ec)) env.emplace_back("CS2_QUORVIS_BUNDLE_DATA_DIR", bundle.string());
  return env;
}

namespace {

struct Descriptor {
  // -1 means nothing was opened, and the destructor then closes nothing.
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

LaunchedServer start_backend_server(const BackendLaunch& launch, const std::filesystem::path& logs_dir) {
  Descriptor log;
  // O_APPEND keeps what earlier runs wrote. O_CREAT makes the file but not its folder, so logs_dir
  // must exist already.
  log.fd = ::open((logs_dir / kBackendStdioLog).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log.fd < 0) return {std::nullopt, say(texts::kNoBackendLog, {platform::last_system_error_text()})};
  Descriptor duplicate;
  // Unlike plain dup, this sets close-on-exec on the copy too.
  duplicate.fd = ::fcntl(log.fd, F_DUPFD_CLOEXEC, 0);
  if (duplicate.fd < 0) return {std::nullopt, say(texts::kNoBackendLogDuplicate, {platform::last_system_error_text()})};

  platform::SpawnSpec spec;
  spec.program = launch.interpreter;
  spec.args = {launch.entry_script.string()};
  spec.working_dir = launch.resource_dir / "backend";
  spec.env = backend_environment(launch);
  spec.stdout_fd = log.fd;
  spec.stderr_fd = duplicate.fd;
  spec.die_with_parent = true;
  auto child = platform::spawn(spec);
  if (!child) return {std::nullopt, say(texts::kBackendNotStarted, {child.error().text})};
  return {std::move(*child), {}};
}

}  // namespace corvane::shell
