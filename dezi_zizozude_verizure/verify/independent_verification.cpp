/*
 * Starts a Python interpreter on an embedded script, gathers its two output streams under one
 * deadline, and accepts the run only if it exits with 0 and prints a well-formed summary.
 * run_independent_kestrix drives this: it makes the pipes, spawns the child, closes its own write
 * ends and passes the rest to wait_for. wait_for hands back raw bytes and a wait status, which the
 * driver turns into a summary or an error. The output goes through trimmed before
 * check_independent_summary reads it. The pipes belong to the driver's stack frame, so their
 * descriptors close on each return path.
 */
#include "dezi_zizozude_verizure/verify/independent_verification.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <system_error>
#include <vector>

#include "dezi_zizozude_verizure/json/json_value.h"
#include "dezi_zizozude_verizure/text/unicode_text.h"

// posix_spawn receives this below, so the child inherits variables such as PYTHONPATH.
extern char** environ;

namespace dezi::verify {
namespace {

// An uncaught exception ends the interpreter with status 1 and a traceback on stderr, which the
// caller puts in its error. rows takes the longest column as the row count: {'tick': [1, 2, 3],
// 'winner': 7} gives 3, because the integer has no length. The printed keys must stay in step with
// the names check_independent_summary accepts.
constexpr std::string_view kScript = R"PY(
import json
import sys
from kestrix import DemoParser


def rows(table):
    if not isinstance(table, dict) or not table:
        return 0
    lengths = [len(v) for v in table.values() if hasattr(v, "__len__")]
    return max(lengths) if lengths else 0


parser = DemoParser(sys.argv[1])
header = parser.parse_header()
players = parser.parse_player_info()
skins = parser.parse_skins()
round_ends = parser.parse_event("round_end")
if not isinstance(header, dict) or not str(header.get("demo_file_stamp", "")).startswith("PBDEMS2"):
    raise RuntimeError("kestrix did not return a valid CS2 header")
player_rows = rows(players)
round_end_rows = rows(round_ends)
if player_rows == 0 or round_end_rows == 0:
    raise RuntimeError(
        "kestrix returned no player or round_end rows: players={}, round_ends={}".format(player_rows, round_end_rows)
    )
print(json.dumps({
    "map": header.get("map_name"),
    "players": player_rows,
    "round_ends": round_end_rows,
    "skins": rows(skins),
}, sort_keys=True))
)PY";

Error plain(std::string message) { return Error::make(ErrorKind::Verification, std::move(message)); }

// Valid UTF-8 kept, every invalid byte replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  // A replacement character takes three bytes, so bad input can outgrow this reservation; the
  // string then simply grows.
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const text::DecodedChar c = text::decode_utf8_at(bytes, i);
    if (c.valid) {
      out.append(bytes.substr(i, c.size));
    } else {
      text::append_utf8(out, U'\uFFFD');
    }
    i += c.size;
  }
  return out;
}

// The decoded temporary lives to the end of this statement, so the copy is made while a view into
// it still holds.
std::string trimmed(std::string_view bytes) { return std::string(text::trim_unicode_whitespace(lossy_utf8(bytes))); }

// Closes the descriptors it holds when dropped.
struct Pipe {
  // Index 0 is the read end and index 1 the write end, as pipe2 fills them; -1 marks an end that
  // is not open. A copy of this struct would close the same descriptors twice, so it is passed by
  // reference.
  int fds[2] = {-1, -1};
  ~Pipe() {
    for (int& fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void close_end(int i) {
    if (fds[i] >= 0) ::close(fds[i]);
    // Without the -1, the destructor would close the number again, perhaps after it was reused for
    // another file.
    fds[i] = -1;
  }
};

struct ProcessOutcome {
  // The raw wait status, to be decoded with WIFEXITED and WEXITSTATUS.
  int status = 0;
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Reads both pipes until they close or the deadline passes; kills the process group then.
Result<ProcessOutcome> wait_for(pid_t pid, Pipe& out, Pipe& err, std::chrono::milliseconds timeout) {
  ProcessOutcome result;
  // One deadline covers both the reading and the wait for exit; a steady clock ignores changes to
  // the system time.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[65536];
  // Both pipes are served in one loop, since a child blocked on a full stderr pipe would never
  // finish if only stdout were being read.
  while (out.fds[0] >= 0 || err.fds[0] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    pollfd fds[2];
    nfds_t n = 0;
    for (Pipe* p : {&out, &err}) {
      if (p->fds[0] >= 0) fds[n++] = pollfd{p->fds[0], POLLIN, 0};
    }
    // Waits at most one second, which also fits poll's int: with 300 ms left it waits up to 300
    // ms, with ten minutes left up to 1000 ms, and then the deadline is looked at again.
    const int ready = ::poll(fds, n, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) return Error::os(errno);
    for (nfds_t i = 0; i < n && ready > 0; ++i) {
      // POLLHUP is reported without being asked for, so any set bit leads to a read; that yields
      // the remaining bytes first and 0 once the pipe is drained.
      if (fds[i].revents == 0) continue;
      // A closed pipe is left out of the set, so position i does not tell which pipe it is; the
      // descriptor does.
      Pipe& p = fds[i].fd == out.fds[0] ? out : err;
      std::string& into = &p == &out ? result.out : result.err;
      const ssize_t got = ::read(p.fds[0], buffer, sizeof buffer);
      if (got > 0) {
        into.append(buffer, static_cast<size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // End of file or a failed read ends this stream and keeps what was read; after EINTR the
        // pipe stays open for the next pass.
        p.close_end(0);
      }
    }
  }
  // Both pipes closed; a process that closed them and still runs is waited for only until
  // the deadline too.
  while (!result.timed_out) {
    // WNOHANG gives 0 while the child runs, which leaves room to test the deadline between the
    // short sleeps.
    const pid_t done = ::waitpid(pid, &result.status, WNOHANG);
    if (done == pid) return result;
    if (done < 0 && errno != EINTR) return Error::os(errno);
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      break;
    }
    ::usleep(5000);
  }
  ::kill(-pid, SIGKILL);
  // The negative pid in the kill addresses the whole group; this blocking wait then reaps the
  // child so that no zombie remains.
  while (::waitpid(pid, &result.status, 0) < 0) {
    if (errno != EINTR) return Error::os(errno);
  }
  return result;
}

}  // namespace

std::string_view independent_script() { return kScript; }

Status check_independent_summary(std::string_view summary) {
  auto invalid = [&](const std::string& why) {
    return plain("independent kestrix summary " + text::debug_quoted(summary) + " is invalid: " + why);
  };
  auto doc = json::parse_json(summary);
  if (!doc.has_value()) return invalid("not JSON");
  if (doc->type != json::JsonType::Object) return invalid("not a JSON object");
  std::set<std::string> seen;
  for (const json::JsonMember& m : doc->members) {
    // Duplicates have to be caught here, because the set's size at the end counts distinct names
    // only.
    if (!seen.insert(m.key).second) return invalid("duplicate member " + text::debug_quoted(m.key));
    if (m.key == "map") {
      if (m.value.type != json::JsonType::String && m.value.type != json::JsonType::Null) {
        return invalid("\"map\" is not a string or null");
      }
    } else if (m.key == "players" || m.key == "round_ends" || m.key == "skins") {
      if (m.value.type != json::JsonType::Number || m.value.number_form != json::NumberForm::Unsigned) {
        return invalid(text::debug_quoted(m.key) + " is not a non-negative integer");
      }
      // Comparing the digits as text avoids a conversion that a huge count could overflow.
      if (m.key != "skins" && m.value.text == "0") return invalid(text::debug_quoted(m.key) + " is 0");
    } else {
      return invalid("unexpected member " + text::debug_quoted(m.key));
    }
  }
  // Unknown names have already returned, so four distinct names can only be the required four.
  if (seen.size() != 4) return invalid("members \"map\", \"players\", \"round_ends\" and \"skins\" are required");
  return ok();
}

Result<std::string> run_independent_kestrix(const std::filesystem::path& python, const std::filesystem::path& demo,
                                            std::chrono::milliseconds timeout) {
  std::error_code ec;
  // The error_code overload gives false for a missing path instead of throwing; a folder is
  // refused here too.
  if (!std::filesystem::is_regular_file(python, ec)) {
    return plain("kestrix Python executable does not exist: " + python.string());
  }
  const auto launch_context = [&] { return "failed to launch independent kestrix through " + python.string(); };
  Pipe out;
  Pipe err;
  // O_CLOEXEC keeps the original descriptors out of the new program; the dup2 copies on 1 and 2 do
  // not carry the flag and stay open.
  if (::pipe2(out.fds, O_CLOEXEC) != 0 || ::pipe2(err.fds, O_CLOEXEC) != 0) {
    return Error::os(errno).context(launch_context());
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], STDERR_FILENO);
  // Its own process group, so a time-out ends whatever the interpreter started too.
  posix_spawnattr_setpgroup(&attr, 0);
  // Without this flag the group set above is ignored, and wait_for's kill of -pid would miss the
  // child. Group 0 means that the child's own pid becomes the group id.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);

  // argv needs pointers to writable characters, so each argument is a named string that outlives
  // the spawn call.
  std::string program = python.string();
  std::string flag = "-c";
  std::string script(kScript);
  std::string demo_arg = demo.string();
  std::vector<char*> argv = {program.data(), flag.data(), script.data(), demo_arg.data(), nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // posix_spawn returns its error code directly, so errno is not consulted.
  if (spawned != 0) return Error::os(spawned).context(launch_context());
  // The parent's write ends must go before reading starts; while one is open the pipe never
  // reports end of file, and wait_for would run to its deadline.
  out.close_end(1);
  err.close_end(1);

  VANTORA_ASSIGN_OR_RETURN(ProcessOutcome outcome, wait_for(pid, out, err, timeout));
  // Tested before the exit status, since a killed child has no exit code and would otherwise be
  // reported as a rejection.
  if (outcome.timed_out) {
    return plain("independent kestrix did not finish checking " + demo.string() + " within " +
                 std::to_string(timeout.count()) + " ms and was stopped");
  }
  if (!WIFEXITED(outcome.status) || WEXITSTATUS(outcome.status) != 0) {
    const std::string code =
        WIFEXITED(outcome.status) ? "Some(" + std::to_string(WEXITSTATUS(outcome.status)) + ")" : "None";
    return plain("independent kestrix rejected " + demo.string() + " (exit " + code + "): " + trimmed(outcome.err));
  }
  std::string summary = trimmed(outcome.out);
  VANTORA_TRY(check_independent_summary(summary));
  return summary;
}

}  // namespace dezi::verify
