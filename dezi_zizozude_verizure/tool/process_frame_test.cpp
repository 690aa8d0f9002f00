/*
 * Checks the error report, thread naming, the worker run and the whole tool frame in this process,
 * then runs a real program to see its exit code and streams. In-process jobs write to the tests'
 * locals by reference, which are read once run_on_worker has returned, as it waits for the thread.
 * The spawned program's output goes to temporary files that are read after it exits.
 */
#include "dezi_zizozude_verizure/tool/process_frame.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace dezi::tool {
namespace {

// Builds an error whose chain reads in the order of messages. The last one is the root, and the
// loop wraps it from the second-to-last back to the first: for outer, first, second it makes
// second, then adds first, then outer. The list must not be empty; a single message skips the
// loop.
Error chain_of(std::vector<std::string> messages) {
  Error e = Error::make(ErrorKind::Internal, messages.back());
  for (std::size_t i = messages.size() - 1; i-- > 0;) e = std::move(e).context(messages[i]);
  return e;
}

TEST(ProcessFrameTest, ErrorReportLayout) {
  struct Case {
    const char* name;
    std::vector<std::string> chain;
    std::string report;
  } cases[] = {
      {"no cause", {"terminal phase verification failed"}, "Error: terminal phase verification failed\n"},
      {"one cause",
       {"failed to open demo in.dem", "No such file or directory (os error 2)"},
       "Error: failed to open demo in.dem\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {"three causes",
       {"outer", "first", "second", "third"},
       "Error: outer\n\nCaused by:\n    0: first\n    1: second\n    2: third\n"},
      {"multi-line single cause", {"outer", "line one\nline two"}, "Error: outer\n\nCaused by:\n    line one\n    line two\n"},
      {"multi-line numbered cause",
       {"outer", "a\nb", "c"},
       "Error: outer\n\nCaused by:\n    0: a\n       b\n    1: c\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_error_report(chain_of(c.chain)), c.report);
  }
  // Eleven causes: the index stays right-aligned in five columns.
  std::vector<std::string> many{"outer"};
  // With "outer" this makes 12 messages, so the causes are numbered 0 to 10 and the last index
  // takes two digits and one space less.
  for (int i = 0; i < 11; ++i) many.push_back(std::string("c").append(std::to_string(i)));
  const std::string report = format_error_report(chain_of(many));
  EXPECT_NE(report.find("\n    9: c9\n   10: c10\n"), std::string::npos) << report;
}

TEST(ProcessFrameTest, ThreadNamesFitThePlatform) {
  struct Case {
    std::string_view name;
    std::string expected;
  } cases[] = {
      {"tarsel-worker", "tarsel-worker"},
      {"demo-input-track-worker", "demo-input-trac"},
      {"exactly15bytes!", "exactly15bytes!"},
      {"abcdefghijklmn\xC3\xA9", "abcdefghijklmn"},  // the 2-byte character would straddle byte 15
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform_thread_name(c.name), c.expected);
  }
}

TEST(ProcessFrameTest, WorkerRunsOnItsOwnNamedThreadWithLargeStack) {
  const pthread_t main_thread = pthread_self();
  bool other_thread = false;
  std::string name;
  std::size_t stack = 0;
  const WorkerSpec spec{"demo-input-track-worker", "failed to spawn input-track worker", "input-track worker panicked"};
  Status s = run_on_worker(spec, [&]() -> Status {
    other_thread = !pthread_equal(main_thread, pthread_self());
    // Room for the 15 name bytes and the NUL.
    char buf[16] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    name = buf;
    pthread_attr_t attr;
    // Reads the attributes of the running thread, so the stack size is the real one rather than
    // the one asked for. The call may allocate inside attr, hence the destroy afterwards.
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
    return ok();
  });
  ASSERT_TRUE(s.has_value());
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(name, "demo-input-trac");
  EXPECT_GE(stack, kWorkerStackSize);
  EXPECT_EQ(kWorkerStackSize, 67108864u);
}

TEST(ProcessFrameTest, WorkerOutcomes) {
  const WorkerSpec spec{"morrand", "failed to spawn alias rewrite worker", "alias rewrite worker panicked"};
  Status failed = run_on_worker(spec, [] { return Status(Error::os(EACCES).context("failed to open demo x")); });
  ASSERT_FALSE(failed.has_value());
  // The context comes first and the system's text last: the worker hands the job's own error back
  // unchanged.
  EXPECT_EQ(failed.error().chain(),
            (std::vector<std::string>{"failed to open demo x", "Permission denied (os error 13)"}));

  // The return type is spelled out because a body that only throws would deduce void, which cannot
  // fill the Status slot. The exception's own text must not reach the chain.
  Status threw = run_on_worker(spec, []() -> Status { throw std::runtime_error("detail"); });
  ASSERT_FALSE(threw.has_value());
  EXPECT_EQ(threw.error().chain(), (std::vector<std::string>{"alias rewrite worker panicked"}));
}

TEST(ProcessFrameTest, ThreadThatCannotStartIsAnError) {
  WorkerSpec spec{"veltrix", "failed to start terminal-phase worker", "terminal-phase worker panicked"};
  spec.stack_size = std::size_t{1} << 50;  // no machine can map this stack
  bool ran = false;
  Status s = run_on_worker(spec, [&] {
    ran = true;
    return ok();
  });
  ASSERT_FALSE(s.has_value());
  EXPECT_FALSE(ran);
  // One entry is the start-failure message and the other the system error it wraps; the kind stays
  // that of the system error.
  ASSERT_EQ(s.error().chain().size(), 2u);
  EXPECT_EQ(s.error().message(), "failed to start terminal-phase worker");
  EXPECT_EQ(s.error().kind(), ErrorKind::Io);

  spec.start_failure_message.reset();  // the unnamed target-report worker: system error alone
  Status bare = run_on_worker(spec, [] { return ok(); });
  ASSERT_FALSE(bare.has_value());
  EXPECT_EQ(bare.error().chain().size(), 1u);
  EXPECT_NE(bare.error().os_error(), 0);
}

// Move-only, so the test proves the record is moved into the worker.
struct MoveOnlyCli {
  std::unique_ptr<std::string> input;
};

TEST(ProcessFrameTest, ToolMainExitCodesAndStreams) {
  const ToolFrame frame{{"morrand", "Offline CS2 player display aliases; never changes Steam IDs",
                         {required_option("input"), required_option("output")}},
                        {"morrand", "failed to spawn alias rewrite worker", "alias rewrite worker panicked"}};
  // The value can be dereferenced because the option is required and build runs only after a
  // successful parse; the help and usage rows never reach it.
  auto build = [](ParsedArgs&& a) { return MoveOnlyCli{std::make_unique<std::string>(*a.value("input"))}; };
  struct Case {
    const char* name;
    std::vector<std::string_view> args;
    Status job_result;
    int exit_code;
    bool out_has_usage;
    std::string err;  // exact, or "usage" for a usage error
    bool job_runs;
  } cases[] = {
      {"success", {"--input", "a", "--output", "b"}, ok(), 0, false, "", true},
      {"job error", {"--input", "a", "--output", "b"},
       Error::os(ENOENT).context("failed to open demo a"), 1, false,
       "Error: failed to open demo a\n\nCaused by:\n    No such file or directory (os error 2)\n", true},
      {"usage error", {}, ok(), 2, false, "usage", false},
      {"help with missing options", {"--help"}, ok(), 0, true, "", false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out, err;
    bool ran = false;
    std::string seen_input;
    const int code = tool_main(frame, c.args, out, err, build, [&](MoveOnlyCli cli) {
      ran = true;
      // Copied out, since cli is destroyed once the job has finished on the worker.
      seen_input = *cli.input;
      return c.job_result;
    });
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(ran, c.job_runs);
    if (ran) {
      EXPECT_EQ(seen_input, "a");
    }
    EXPECT_EQ(out.str().find("Usage: morrand") != std::string::npos, c.out_has_usage);
    if (c.err == "usage") {
      EXPECT_EQ(err.str().rfind("error: the following required arguments were not provided:", 0), 0u) << err.str();
      EXPECT_NE(err.str().find("Usage: morrand --input <INPUT> --output <OUTPUT>"), std::string::npos);
    } else {
      EXPECT_EQ(err.str(), c.err);
    }
  }
}

struct Spawned {
  // Stays -1 when the program could not be spawned and is -1 when a signal ended it; a normal exit
  // gives 0 to 255.
  int exit_code = -1;
  std::string out;
  std::string err;
};

// A file that is empty or cannot be opened reads as an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs the probe program and returns its exit code and both output streams. Output goes to files
// instead of pipes, so waiting before reading cannot block on a full pipe. The file names differ
// only by this process's id, so calls must not overlap. args is taken by value because argv needs
// writable pointers into strings that stay in place until the spawn.
Spawned spawn_probe(std::vector<std::string> args) {
  const auto dir = std::filesystem::temp_directory_path();
  const auto out_path = dir / ("dezi_probe_out_" + std::to_string(::getpid()));
  const auto err_path = dir / ("dezi_probe_err_" + std::to_string(::getpid()));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  std::string program = DEZI_FRAME_PROBE;
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  Spawned result;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "posix_spawn failed: " << rc;
    return result;
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated on EINTR.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after the exit, when the program has written its output.
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

TEST(ProcessFrameSpawnTest, ExitCodesAndStreamsOfARealProcess) {
  // The usage-error row also lacks --mode, yet it reports the bad number, since values are checked
  // during the scan and required options after it.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string out;  // exact, or a prefix when ending in "..."
    std::string err;
  } cases[] = {
      {"success", {"--mode", "ok", "--verbose"}, 0, "count=3 verbose=true\n", ""},
      {"worker thread name", {"--mode", "thread"}, 0, "demo-input-trac\n", ""},
      {"no causes", {"--mode", "fail-none"}, 1, "", "Error: terminal phase verification failed\n"},
      {"one cause", {"--mode", "fail-one"}, 1, "",
       "Error: failed to open demo in.dem\n\nCaused by:\n    No such file or directory (os error 2)\n"},
      {"exception in worker", {"--mode", "throw"}, 1, "", "Error: input-track worker panicked\n"},
      {"usage error", {"--count", "x"}, 2, "",
       "error: invalid value 'x' for '--count <COUNT>': invalid digit found in string\n\n"
       "Usage: frame-probe --mode <MODE> [--count <COUNT>] [--verbose]\n\nFor more information, try '--help'.\n"},
      {"help", {"-h"}, 0, "Probe of the tool process frame\n\nUsage: frame-probe...", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Spawned s = spawn_probe(c.args);
    EXPECT_EQ(s.exit_code, c.exit_code);
    // Drops the three dots and compares only the start, so the help row need not list the options.
    // The size test leaves a bare "..." as an exact match.
    if (c.out.size() > 3 && c.out.ends_with("...")) {
      EXPECT_EQ(s.out.rfind(c.out.substr(0, c.out.size() - 3), 0), 0u) << s.out;
    } else {
      EXPECT_EQ(s.out, c.out);
    }
    EXPECT_EQ(s.err, c.err);
  }
}

}  // namespace
}  // namespace dezi::tool
