#include "corvane/platform/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <sys/wait.h>
#include <unistd.h>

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
  ASSERT_TRUE(run.has_value()) << run.error().text;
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
  ASSERT_TRUE(run.has_value());
  EXPECT_EQ(run->out, "again|two|/tmp\n");
}

TEST(ChildProcess, MissingProgramIsAnError) {
  SpawnSpec spec;
  spec.program = "/nonexistent/program";
  auto child = spawn(spec);
  ASSERT_FALSE(child.has_value());
  EXPECT_NE(child.error().text.find("os error"), std::string::npos);
}

TEST(ChildProcess, TryWaitThenTreeKillEndsGrandchildren) {
  // The child starts a grandchild that would outlive a plain kill of the child.
  auto child = spawn(shell("sleep 60 & echo $! > /dev/null; wait"));
  ASSERT_TRUE(child.has_value());
  auto running = child->try_wait();
  ASSERT_TRUE(running.has_value());
  EXPECT_FALSE(running->has_value());
  pid_t group = child->pid();
  kill_process_tree(group);
  auto status = child->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signaled);
  // No member of the group is left.
  for (int i = 0; i < 50 && running_members(group) > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(running_members(group), 0);
}

TEST(ChildProcess, StartsWithDefaultSignalsWhateverTheShellBlocks) {
  // The shell ignores SIGPIPE and a thread may block stop signals; the child must not inherit
  // either, or a backend would never end on them.
  sigset_t stops, previous;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  auto run = run_captured(shell("kill -TERM $$; sleep 5; echo survived"));
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_TRUE(run.has_value());
  EXPECT_TRUE(run->status.signaled);
  EXPECT_EQ(run->status.signal, SIGTERM);
  EXPECT_EQ(run->out, "");
}

TEST(ChildProcess, ChildThatDiesWithTheShellOutlivesTheThreadThatStartedIt) {
  std::optional<ChildProcess> child;
  std::thread starter([&] {
    SpawnSpec spec = shell("exec sleep 30");
    spec.die_with_parent = true;
    auto started = spawn(spec);
    ASSERT_TRUE(started.has_value()) << started.error().text;
    child = std::move(*started);
  });
  starter.join();
  ASSERT_TRUE(child.has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto running = child->try_wait();
  ASSERT_TRUE(running.has_value());
  EXPECT_FALSE(running->has_value());  // the starting thread's end did not take the child along
  kill_process_tree(child->pid());
  (void)child->wait();
}

TEST(ChildProcess, ChildThatDiesWithTheShellEndsWhenTheShellIsKilled) {
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t shell_pid = ::fork();
  ASSERT_GE(shell_pid, 0);
  if (shell_pid == 0) {
    // A shell of its own: starts a long child as it starts its backend, then waits to be killed.
    ::close(report[0]);
    SpawnSpec spec = shell("exec sleep 30");
    spec.die_with_parent = true;
    auto started = spawn(spec);
    pid_t pid = started ? started->pid() : -1;
    (void)!::write(report[1], &pid, sizeof pid);
    for (;;) ::pause();
  }
  ::close(report[1]);
  pid_t grandchild = -1;
  ASSERT_EQ(::read(report[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  ::close(report[0]);
  ASSERT_GT(grandchild, 0);
  EXPECT_EQ(running_members(grandchild), 1);
  ::kill(shell_pid, SIGKILL);
  ::waitpid(shell_pid, nullptr, 0);
  for (int i = 0; i < 100 && running_members(grandchild) > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(running_members(grandchild), 0);
}

}  // namespace
}  // namespace corvane::platform
