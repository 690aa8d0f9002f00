/*
 * Starts children by fork and exec and learns through a close-on-exec pipe whether the exec
 * worked. spawn first prepares the strings and arrays, then forks on the calling thread or, for a
 * child that must die with the shell, on one long-lived thread. The resulting ChildProcess
 * collects the exit status once and answers from it afterwards. run_captured builds on this: it
 * drains both output pipes to their end and only then waits for the child.
 */
#include "corvane/platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "corvane/platform/fd_io.h"
#include "corvane/platform/system_error.h"
#include "corvane/text.h"

extern char** environ;

namespace corvane::platform {

std::string ExitStatus::text() const {
  if (signaled) return "terminated by signal " + std::to_string(signal);
  return exit_code_text(code);
}

// The source is left with pid -1 and no status, so its calls report "no child process". A child
// this record held before is neither ended nor waited for.
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  pid_ = other.pid_;
  status_ = other.status_;
  other.pid_ = -1;
  other.status_.reset();
  return *this;
}

namespace {

// `exit 3` gives code 3; a SIGKILL gives `signaled` with signal 9. Stopped children do not turn up
// here, as waitpid is not asked for them.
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
  // Once collected, the pid may be given to another process, so a stored status must be used
  // without touching the pid again.
  if (status_) return status_;
  // waitpid reads -1 as any child and would take the status of one that belongs to another record.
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

// Only sends the signal; wait or try_wait must still collect the child. One that has ended but is
// not yet collected still exists as a zombie, so the call succeeds on it.
Status ChildProcess::terminate() {
  if (status_) return ok();
  // kill with -1 would signal every process this user may signal.
  if (pid_ <= 0) return error("no child process");
  if (::kill(pid_, SIGKILL) != 0) return error(last_system_error_text());
  return ok();
}

namespace {

// The shell's environment with the launch request's variables added in order (a repeated
// name replaces the earlier value but keeps its place).
std::vector<std::string> child_environment(const SpawnSpec& launch) {
  std::vector<std::string> entries;
  std::map<std::string, size_t> index;
  for (char** e = environ; e && *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    // When the inherited environment repeats a name, the first entry is kept.
    if (index.count(name)) continue;
    index[name] = entries.size();
    entries.push_back(std::move(entry));
  }
  for (const auto& [name, value] : launch.env) {
    std::string entry = name + "=" + value;
    auto it = index.find(name);
    if (it != index.end()) {
      // A=one, B=two, A=again therefore gives A=again, B=two.
      entries[it->second] = std::move(entry);
    } else {
      index[name] = entries.size();
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

// Everything the child needs, prepared before the fork: between fork and exec the child may
// only make system calls.
struct PreparedSpawn {
  std::string program;
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  // These pointers refer to the strings stored above, so those vectors must not change once the
  // arrays are built, and a copy of this structure would still point into the original.
  std::vector<char*> argv;
  std::vector<char*> envp;
  std::string working_dir;
  bool has_working_dir = false;
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::vector<std::pair<int, int>> inherit_fds;
  bool die_with_parent = false;

  explicit PreparedSpawn(const SpawnSpec& spec)
      : program(spec.program.string()),
        env_storage(child_environment(spec)),
        stdout_fd(spec.stdout_fd),
        stderr_fd(spec.stderr_fd),
        inherit_fds(spec.inherit_fds),
        die_with_parent(spec.die_with_parent) {
    argv_storage.push_back(program);
    argv_storage.insert(argv_storage.end(), spec.args.begin(), spec.args.end());
    for (auto& a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (spec.working_dir) {
      working_dir = spec.working_dir->string();
      has_working_dir = true;
    }
  }
};

// Reports errno through `report` (close-on-exec, so the parent reads nothing after an exec).
[[noreturn]] void fail_child(int report) {
  int code = errno;
  (void)!::write(report, &code, sizeof code);
  ::_exit(127);
}

// The child's side of the fork.
[[noreturn]] void exec_child(const PreparedSpawn& p, pid_t parent, int report) {
  auto fail = [report] { fail_child(report); };
  // The child's group number becomes its own pid, which kill_process_tree relies on. The parent
  // waits for the exec, so the group exists before the caller gets the pid.
  if (::setpgid(0, 0) != 0) fail();
  if (p.die_with_parent) {
    // The request survives an ordinary exec but is not passed on to the child's own children.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail();
    // The parent may have ended before the request took effect.
    if (::getppid() != parent) ::_exit(127);
  }
  // Ignored signals and the blocked mask would survive the exec, so both are reset here.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  for (int s = 1; s < NSIG; ++s) ::sigaction(s, &plain, nullptr);  // fails harmlessly for KILL/STOP
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  int null_in = ::open("/dev/null", O_RDONLY);
  if (null_in < 0 || ::dup2(null_in, 0) < 0) fail();
  int null_out = ::open("/dev/null", O_WRONLY);
  if (null_out < 0) fail();
  // The copy made by dup2 is not close-on-exec, so the stream stays open in the new program even
  // when the source descriptor closes.
  if (::dup2(p.stdout_fd >= 0 ? p.stdout_fd : null_out, 1) < 0) fail();
  if (::dup2(p.stderr_fd >= 0 ? p.stderr_fd : null_out, 2) < 0) fail();
  // The pairs are applied in order, so a target must not be the source of a later pair: (5, 6)
  // then (6, 7) would put descriptor 5's file at both numbers.
  for (const auto& [from, to] : p.inherit_fds) {
    if (::dup2(from, to) < 0) fail();
  }
  // Done before the exec, so a relative program path is looked up from the working folder. execve
  // does not search PATH.
  if (p.has_working_dir && ::chdir(p.working_dir.c_str()) != 0) fail();
  ::execve(p.program.c_str(), p.argv.data(), p.envp.data());
  fail_child(report);
}

Result<ChildProcess> fork_and_exec(const PreparedSpawn& prepared) {
  PipeFds report;
  if (!open_pipe(report)) return error(last_system_error_text());
  // Taken before the fork, so the child can tell whether its parent has already gone.
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid < 0) {
    int code = errno;
    ::close(report.read);
    ::close(report.write);
    return error(system_error_text(code));
  }
  if (pid == 0) {
    ::close(report.read);
    exec_child(prepared, parent, report.write);
  }
  ::close(report.write);
  // The parent's write end had to be closed first, or the read would never see the end of the
  // pipe. A successful exec closes the child's end and gives 0 bytes; a failed step sends a whole
  // int.
  int code = 0;
  ssize_t got;
  do {
    got = ::read(report.read, &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  ::close(report.read);
  if (got == static_cast<ssize_t>(sizeof code)) {
    int raw = 0;
    // Collects the failed child, as the caller gets no ChildProcess with which to do it.
    while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
    }
    return error(system_error_text(code));
  }
  return ChildProcess(pid);
}

// The system's parent-death signal follows the thread that forked, not the process: a child
// forked by a thread that later ends would be killed then. Children that must die with the
// shell are therefore forked by this one thread, which lives as long as the process.
class LifetimeForker {
 public:
  static LifetimeForker& instance() {
    static std::mutex guard;
    static LifetimeForker* forker = nullptr;
    std::lock_guard<std::mutex> lock(guard);
    // A forked copy of this process has no such thread: it gets one of its own.
    if (!forker || forker->owner_ != ::getpid()) forker = new LifetimeForker();  // lives until exit
    return *forker;
  }

  Result<ChildProcess> spawn(const PreparedSpawn& prepared) {
    std::optional<Result<ChildProcess>> outcome;
    std::unique_lock<std::mutex> lock(mutex_);
    // The job refers to this call's local variables, which stay valid because the call does not
    // return until `outcome` is filled. Waiting releases the mutex, which the job needs to store
    // its result.
    jobs_.push_back([&] {
      Result<ChildProcess> result = fork_and_exec(prepared);
      std::lock_guard<std::mutex> done_lock(mutex_);
      outcome.emplace(std::move(result));
      // Several callers may be waiting here, so all are woken and each checks its own outcome.
      finished_.notify_all();
    });
    wake_.notify_one();
    finished_.wait(lock, [&] { return outcome.has_value(); });
    return std::move(*outcome);
  }

 private:
  LifetimeForker() : owner_(::getpid()) {
    std::thread([this] {
      for (;;) {
        std::function<void()> job;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          wake_.wait(lock, [&] { return !jobs_.empty(); });
          job = std::move(jobs_.front());
          jobs_.pop_front();
        }
        // Run with the mutex released, since the job locks it itself.
        job();
      }
    }).detach();
  }

  pid_t owner_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace

Result<ChildProcess> spawn(const SpawnSpec& spec) {
  PreparedSpawn prepared(spec);
  if (spec.die_with_parent) return LifetimeForker::instance().spawn(prepared);
  return fork_and_exec(prepared);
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
    // Keeps the destructor from closing the same number again, which may by then belong to another
    // file.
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
  if (!child) return child.error();
  // While the parent held the write ends, the reads below would never reach the end of the
  // streams.
  out.close_write();
  err.close_write();

  CapturedRun run;
  // Reading one stream to its end first could hang: a child blocked on the other, full pipe would
  // never close the first.
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_streams = 2;
  char buf[8192];
  // Ends when the last holder of each stream closes it, so a background process that inherited
  // them keeps this waiting after the child has ended.
  while (open_streams > 0) {
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A closed pipe may report a hang-up without readable data, so any event leads to a read,
      // which then returns 0. poll skips entries set to -1.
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
  if (!status) return status.error();
  run.status = *status;
  return run;
}

void kill_process_tree(pid_t pid) {
  // A negative number addresses the whole group. The check matters because 0 would mean the
  // caller's own group. A group that has already ended is ignored.
  if (pid > 0) ::kill(-pid, SIGKILL);
}

}  // namespace corvane::platform
