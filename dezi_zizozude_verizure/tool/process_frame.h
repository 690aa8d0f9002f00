// Process frame shared by the tools: parse the command line on the main thread, run the
// whole job on one worker thread with a 64 MiB stack, and turn the outcome into an exit
// code (0 success, 1 error, 2 usage) and an "Error: ... Caused by:" report.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dezi_zizozude_verizure/error.h"
#include "dezi_zizozude_verizure/tool/command_line.h"

namespace dezi::tool {

inline constexpr std::size_t kWorkerStackSize = 64u << 20;  // 67,108,864 bytes in every tool
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct WorkerSpec {
  WorkerSpec(std::optional<std::string_view> name, std::optional<std::string_view> start_failure,
             std::string_view abnormal_end, std::size_t stack = kWorkerStackSize)
      : thread_name(name), start_failure_message(start_failure), abnormal_end_message(abnormal_end), stack_size(stack) {}

  std::optional<std::string_view> thread_name;            // nullopt: the thread stays unnamed
  std::optional<std::string_view> start_failure_message;  // nullopt: the system's error alone
  std::string_view abnormal_end_message;
  std::size_t stack_size;
};

struct ToolFrame {
  CommandSpec command;
  WorkerSpec worker;
};

// The thread name as the platform can hold it: at most 15 bytes, cut at a character boundary.
std::string platform_thread_name(std::string_view name);

// "Error: outer\n" and, with causes, "\nCaused by:\n" and one line per cause: four spaces
// before a single cause, "{index:>5}: " before each of several. Continuation lines of a
// message are indented to match.
std::string format_error_report(const Error& error);

// 0 for success; otherwise writes the report to `err` and returns 1.
int finish(const Status& result, std::ostream& err);

// The process's arguments after the program path.
std::vector<std::string_view> arguments(int argc, char** argv);

namespace detail {
// Runs invoke(ctx) on a new thread made from the worker settings and waits for it. Reports
// whether the thread started (with the creation error when not) and whether invoke threw.
struct WorkerOutcome {
  bool started = false;
  bool abnormal = false;
  int create_error = 0;
};
WorkerOutcome run_thread(const WorkerSpec& spec, void (*invoke)(void*), void* ctx);
}  // namespace detail

// Runs `job` (returning Status) on the worker thread and waits. A job that throws gives
// the abnormal-end message alone; a thread that cannot start gives the start-failure error.
template <typename Job>
Status run_on_worker(const WorkerSpec& spec, Job&& job) {
  struct Context {
    Job* job;
    std::optional<Status> result;
  } ctx{&job, std::nullopt};
  const detail::WorkerOutcome outcome = detail::run_thread(
      spec, [](void* p) {
        auto* c = static_cast<Context*>(p);
        c->result.emplace((*c->job)());
      },
      &ctx);
  if (!outcome.started) {
    Error os = Error::os(outcome.create_error);
    if (spec.start_failure_message) return std::move(os).context(std::string(*spec.start_failure_message));
    return os;
  }
  if (outcome.abnormal || !ctx.result) return Error::make(ErrorKind::Internal, std::string(spec.abnormal_end_message));
  return std::move(*ctx.result);
}

// The whole frame: parse, report usage errors (2) or help (0), build the tool's Cli from
// the parsed values, move it into the worker, run `run(Cli)` there and report the result.
template <typename BuildCli, typename Run>
int tool_main(const ToolFrame& frame, std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
              BuildCli&& build_cli, Run&& run) {
  ParseOutcome parsed = parse_command_line(frame.command, args);
  if (parsed.kind == ParseOutcome::Kind::Help) {
    out << parsed.text << std::flush;
    return kExitSuccess;
  }
  if (parsed.kind == ParseOutcome::Kind::UsageError) {
    err << parsed.text << std::flush;
    return kExitUsage;
  }
  auto cli = build_cli(std::move(parsed.args));
  Status result = run_on_worker(frame.worker, [&run, cli = std::move(cli)]() mutable { return run(std::move(cli)); });
  return finish(result, err);
}

}  // namespace dezi::tool
