// The started backend's record in the data folder (backend-process.json: its process id and
// instance id). The backend dies with the shell, but what it started may not: a start that
// finds the record of a backend whose shell was killed ends every process still carrying that
// backend's instance id before it starts a new one, so nothing old holds the port or the data.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace corvane::shell {

inline constexpr const char* kBackendRecord = "backend-process.json";

void record_backend(const std::filesystem::path& data_dir, pid_t pid, const std::string& instance_id);
void forget_backend(const std::filesystem::path& data_dir);

// Kills every process of this user whose environment carries `instance_id` as the backend's
// instance id and waits up to `limit` for them to go; gives how many there were.
int end_backend_processes(const std::string& instance_id, std::chrono::milliseconds limit);

// Ends what the recorded backend left, then removes the record; gives how many processes
// were ended.
int end_stale_backend(const std::filesystem::path& data_dir,
                      std::chrono::milliseconds limit = std::chrono::seconds(3));

}  // namespace corvane::shell
