// Child processes: start with redirected standard streams and added environment variables,
// ask whether one has ended without waiting, wait, terminate, and end a whole process tree.
// Every child leads a process group of its own, so its tree can be ended as one; a child that
// must not outlive the shell is killed by the system when the shell ends, however it ends.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/result.h"

namespace corvane::platform {

struct ExitStatus {
  bool signaled = false;
  int code = 0;    // exit code when not signaled
  int signal = 0;  // terminating signal when signaled

  bool success() const { return !signaled && code == 0; }
  // "exit code: 1", or "terminated by signal 9" for a child ended by a signal.
  std::string text() const;
};

struct SpawnSpec {
  std::filesystem::path program;
  std::vector<std::string> args;  // without the program itself
  std::optional<std::filesystem::path> working_dir;
  // Added to (or replacing in) the shell's own environment, in this order.
  std::vector<std::pair<std::string, std::string>> env;
  // Descriptors the child's standard output and error are written to; -1 means nothing.
  // Standard input is always empty.
  int stdout_fd = -1;
  int stderr_fd = -1;
  // Further descriptors handed to the child: (descriptor here, number in the child).
  std::vector<std::pair<int, int>> inherit_fds;
  // The system kills the child (SIGKILL) when this process ends, even by kill -9.
  bool die_with_parent = false;
};

class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(ChildProcess&& other) noexcept { *this = std::move(other); }
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Dropping the record leaves the process running.
  ~ChildProcess() = default;

  pid_t pid() const { return pid_; }
  // The exit status when the child has ended, nothing while it runs.
  Result<std::optional<ExitStatus>> try_wait();
  Result<ExitStatus> wait();
  // Ends the child itself (not its tree).
  Status terminate();

 private:
  pid_t pid_ = -1;
  std::optional<ExitStatus> status_;
};

Result<ChildProcess> spawn(const SpawnSpec& spec);

struct CapturedRun {
  ExitStatus status;
  std::string out;
  std::string err;
};

// Runs to the end, reading standard output and error at the same time until both close.
Result<CapturedRun> run_captured(SpawnSpec spec);

// Ends every process of the tree (process group) led by `pid`; the stand-in of the system's
// tree-kill tool, waited for and silent.
void kill_process_tree(pid_t pid);

}  // namespace corvane::platform
