/*
 * Keeps a small JSON record of the running backend in the data folder and uses it to kill what an
 * earlier backend left. record_backend writes it, forget_backend removes it, and end_stale_backend
 * reads the instance id from it and passes that to end_backend_processes.
 */
#include "corvane/shell/backend_record.h"

#include <signal.h>

#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "corvane/platform/process_table.h"

namespace corvane::shell {

namespace fs = std::filesystem;

void record_backend(const fs::path& data_dir, pid_t pid, const std::string& instance_id) {
  fs::path target = data_dir / kBackendRecord;
  // Writing beside the target and renaming means a reader finds the old record or the complete new
  // one, not half a file.
  fs::path partial = data_dir / (std::string(kBackendRecord) + ".partial");
  std::string text = nlohmann::json{{"pid", pid}, {"instance_id", instance_id}}.dump() + "\n";
  std::FILE* file = std::fopen(partial.c_str(), "we");
  if (!file) return;
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first in the condition so that it runs even after a short write; it also flushes,
  // so it can fail itself.
  written = std::fclose(file) == 0 && written;
  std::error_code ec;
  if (written) fs::rename(partial, target, ec);
  else fs::remove(partial, ec);
}

void forget_backend(const fs::path& data_dir) {
  std::error_code ec;
  fs::remove(data_dir / kBackendRecord, ec);
}

int end_backend_processes(const std::string& instance_id, std::chrono::milliseconds limit) {
  if (instance_id.empty()) return 0;
  std::string entry = "CS2_QUORVIS_INSTANCE_ID=" + instance_id;
  std::vector<pid_t> found = platform::processes_with_environment(entry);
  for (pid_t pid : found) ::kill(pid, SIGKILL);
  auto deadline = std::chrono::steady_clock::now() + limit;
  // This loop just waits; the signals were sent once, above.
  while (!platform::processes_with_environment(entry).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return static_cast<int>(found.size());
}

int end_stale_backend(const fs::path& data_dir, std::chrono::milliseconds limit) {
  std::FILE* file = std::fopen((data_dir / kBackendRecord).c_str(), "re");
  if (!file) return 0;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0 && text.size() < 65536) text.append(buf, n);
  std::fclose(file);
  // Without exceptions, broken text gives a discarded value that is no object, so nothing is ended
  // but the record still goes.
  nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
  int ended = 0;
  if (record.is_object() && record.contains("instance_id") && record["instance_id"].is_string())
    ended = end_backend_processes(record["instance_id"].get<std::string>(), limit);
  forget_backend(data_dir);
  return ended;
}

}  // namespace corvane::shell
