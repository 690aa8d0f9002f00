#include "corvane/platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "corvane/platform/fd_io.h"
#include "corvane/platform/system_error.h"
#include "corvane/text.h"

extern char** environ;

namespace corvane::platform {

std::string ExitStatus::text() const {
  if (signaled) return "terminated by signal " + std::to_string(signal);
  return exit_code_text(code);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  pid_ = other.pid_;
  status_ = other.status_;
  other.pid_ = -1;
  other.status_.reset();
  return *this;
}

namespace {

ExitStatus decode(int raw) {
  ExitStatus status;
  if (WIFSIGNALED(raw)) {
    status.signaled = true;
    status.signal = WTERMSIG(raw);
  } else {
    status.code = WEXITSTATUS(raw);
  }
  return status;
}

}  // namespace

Result<std::optional<ExitStatus>> ChildProcess::try_wait() {
  if (status_) return status_;
  if (pid_ <= 0) return error("no child process");
  int raw = 0;
  pid_t got = ::waitpid(pid_, &raw, WNOHANG);
  if (got < 0) return error(last_system_error_text());
  if (got == 0) return std::optional<ExitStatus>{};
  status_ = decode(raw);
  return status_;
}

Result<ExitStatus> ChildProcess::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return error("no child process");
  int raw = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &raw, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return error(last_system_error_text());
  status_ = decode(raw);
  return *status_;
}

Status ChildProcess::terminate() {
  if (status_) return done();
  if (pid_ <= 0) return error("no child process");
  if (::kill(pid_, SIGKILL) != 0) return error(last_system_error_text());
  return done();
}

namespace {

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

// The shell's environment with the launch request's variables added in order (a repeated
// name replaces the earlier value but keeps its place).
std::vector<std::string> child_environment(const SpawnSpec& launch) {
  std::vector<std::string> entries;
  std::map<std::string, size_t> index;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    if (index.count(name)) continue;
    index[name] = entries.size();
    entries.push_back(std::move(entry));
  }
  for (const auto& [name, value] : launch.env) {
    std::string entry = name + "=" + value;
    auto it = index.find(name);
    if (it != index.end()) {
      entries[it->second] = std::move(entry);
    } else {
      index[name] = entries.size();
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

}  // namespace

Result<ChildProcess> spawn(const SpawnSpec& spec) {
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  if (spec.stdout_fd >= 0) posix_spawn_file_actions_adddup2(actions.get(), spec.stdout_fd, 1);
  else posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
  if (spec.stderr_fd >= 0) posix_spawn_file_actions_adddup2(actions.get(), spec.stderr_fd, 2);
  else posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
  for (const auto& [from, to] : spec.inherit_fds) posix_spawn_file_actions_adddup2(actions.get(), from, to);
  std::string working_dir;
  if (spec.working_dir) {
    working_dir = spec.working_dir->string();
    posix_spawn_file_actions_addchdir_np(actions.get(), working_dir.c_str());
  }

  SpawnAttributes attributes;
  posix_spawnattr_setpgroup(attributes.get(), 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  posix_spawnattr_setsigdefault(attributes.get(), &defaults);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(attributes.get(), &none);
  posix_spawnattr_setflags(attributes.get(),
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::string program = spec.program.string();
  std::vector<std::string> argv_storage;
  argv_storage.push_back(program);
  argv_storage.insert(argv_storage.end(), spec.args.begin(), spec.args.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage = child_environment(spec);
  std::vector<char*> envp;
  for (auto& e : env_storage) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), envp.data());
  if (rc != 0) return error(system_error_text(rc));
  return ChildProcess(pid);
}

namespace {

struct Pipe : PipeFds {
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  bool open() { return open_pipe(*this); }
  void close_write() {
    if (write >= 0) ::close(write);
    write = -1;
  }
};

}  // namespace

Result<CapturedRun> run_captured(SpawnSpec spec) {
  Pipe out, err;
  if (!out.open() || !err.open()) return error(last_system_error_text());
  spec.stdout_fd = out.write;
  spec.stderr_fd = err.write;
  auto child = spawn(spec);
  if (!child) return Error{child.error()};
  out.close_write();
  err.close_write();

  CapturedRun run;
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_streams = 2;
  char buf[8192];
  while (open_streams > 0) {
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  auto status = child->wait();
  if (!status) return Error{status.error()};
  run.status = *status;
  return run;
}

void kill_process_tree(pid_t pid) {
  if (pid > 0) ::kill(-pid, SIGKILL);
}

}  // namespace corvane::platform
