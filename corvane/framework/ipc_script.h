// The init script that gives every page of the asset origin its channel to the program:
// window.__CS2_DESKTOP_IPC__ with invoke(command, args) and listen(event, handler). Calls go
// to the asset server's IPC endpoint carrying the per-launch secret; callback arguments become
// channels whose messages stream back while the command runs.
#pragma once

#include <string>

namespace corvane::framework {

inline constexpr const char* kIpcPath = "/__corvane/ipc";
inline constexpr const char* kIpcSecretHeader = "X-Corvane-Ipc-Secret";

std::string ipc_init_script(const std::string& origin, const std::string& secret, const std::string& window_label);

}  // namespace corvane::framework
