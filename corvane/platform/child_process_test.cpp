#include "corvane/platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <thread>

namespace corvane::platform {
namespace {

// Members of process group `group` that still run. A killed member whose parent died waits as
// a zombie until the container's first process reaps it, which some never do; a zombie runs
// nothing, so it does not count.
int running_members(pid_t group) {
  int count = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid pgrp ...; comm may hold spaces, so read after the last ')'.
    std::istringstream rest(line.substr(line.rfind(')') + 1));
    char state = 0;
    long ppid = 0, pgrp = 0;
    if (rest >> state >> ppid >> pgrp && pgrp == group && state != 'Z') ++count;
  }
  ::closedir(proc);
  return count;
}

SpawnSpec shell(const std::string& script) {
  SpawnSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", script};
  return spec;
}

TEST(ChildProcess, CapturesBothStreamsAndTheExitCode) {
  // More than a pipe buffer on each stream: the reads must run side by side.
  auto run = run_captured(shell("head -c 200000 /dev/zero | tr '\\0' o; head -c 200000 /dev/zero | tr '\\0' e >&2; exit 3"));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->out.size(), 200000u);
  EXPECT_EQ(run->err.size(), 200000u);
  EXPECT_EQ(run->status.code, 3);
  EXPECT_EQ(run->status.text(), "exit code: 3");
}

TEST(ChildProcess, AddsEnvironmentInOrderAndRunsInTheWorkingFolder) {
  SpawnSpec spec = shell("printf '%s|%s|' \"$A_VAR\" \"$B_VAR\"; pwd");
  spec.env = {{"A_VAR", "one"}, {"B_VAR", "two"}, {"A_VAR", "again"}};
  spec.working_dir = "/tmp";
  auto run = run_captured(spec);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "again|two|/tmp\n");
}

TEST(ChildProcess, MissingProgramIsAnError) {
  SpawnSpec spec;
  spec.program = "/nonexistent/program";
  auto child = spawn(spec);
  ASSERT_FALSE(child.ok());
  EXPECT_NE(child.error().find("os error"), std::string::npos);
}

TEST(ChildProcess, TryWaitThenTreeKillEndsGrandchildren) {
  // The child starts a grandchild that would outlive a plain kill of the child.
  auto child = spawn(shell("sleep 60 & echo $! > /dev/null; wait"));
  ASSERT_TRUE(child.ok());
  auto running = child->try_wait();
  ASSERT_TRUE(running.ok());
  EXPECT_FALSE(running->has_value());
  pid_t group = child->pid();
  kill_process_tree(group);
  auto status = child->wait();
  ASSERT_TRUE(status.ok());
  EXPECT_TRUE(status->signaled);
  // No member of the group is left.
  for (int i = 0; i < 50 && running_members(group) > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(running_members(group), 0);
}

}  // namespace
}  // namespace corvane::platform
