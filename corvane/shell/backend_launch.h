// The backend server's command line and environment: "<python> <res>/backend/app/run_server.py"
// in <res>/backend, output appended to backend-stdio.log, and the shell's variables.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/platform/child_process.h"
#include "corvane/shell/message.h"

namespace corvane::shell {

struct BackendLaunch {
  std::filesystem::path resource_dir;
  std::filesystem::path interpreter;
  std::filesystem::path entry_script;
  std::filesystem::path data_dir;
  std::string instance_id;
  uint16_t port = 19871;
};

// The variables added to the shell's environment, in order. The bundle-data variable is set
// only when <res>/data is a folder.
std::vector<std::pair<std::string, std::string>> backend_environment(const BackendLaunch& launch);

struct LaunchedServer {
  std::optional<platform::ChildProcess> child;
  Message failure;  // when there is no child
};

// Opens backend-stdio.log in `logs_dir` and starts the server with both streams appended to it.
LaunchedServer start_backend_server(const BackendLaunch& launch, const std::filesystem::path& logs_dir);

}  // namespace corvane::shell
