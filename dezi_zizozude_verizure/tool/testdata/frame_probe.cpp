// Small tool on the process frame, spawned by the frame's tests to check exit codes and
// which stream each text goes to.
#include <pthread.h>

#include <cerrno>
#include <iostream>
#include <stdexcept>

#include "dezi_zizozude_verizure/tool/process_frame.h"

namespace {

// Typed form of the command line: the lambda in main builds it from the parsed options and run
// takes it by value.
struct Cli {
  std::string mode;
  uint64_t count = 0;
  bool verbose = false;
};

dezi::Status run(Cli cli) {
  using dezi::Error;
  if (cli.mode == "ok") {
    std::cout << "count=" << cli.count << " verbose=" << (cli.verbose ? "true" : "false") << "\n";
    return dezi::ok();
  }
  // Reports the name of whichever thread executes run, so the caller can tell whether the frame
  // moved the work off the main thread. Linux limits thread names to 16 bytes including the
  // terminator, which is why the buffer has that size.
  if (cli.mode == "thread") {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::cout << name << "\n";
    return dezi::ok();
  }
  if (cli.mode == "fail-none") return Error::make(dezi::ErrorKind::Verification, "terminal phase verification failed");
  // Unlike fail-none, this error starts from an errno value and has one context message added.
  if (cli.mode == "fail-one") return Error::os(ENOENT).context("failed to open demo in.dem");
  if (cli.mode == "throw") throw std::runtime_error("internal detail that must not be printed");
  return Error::make(dezi::ErrorKind::Internal, "unknown mode " + cli.mode);
}

}  // namespace

int main(int argc, char** argv) {
  static const dezi::tool::ToolFrame frame{
      {"frame-probe",
       "Probe of the tool process frame",
       {dezi::tool::required_option("mode"),
        dezi::tool::optional_option("count", dezi::tool::ValueKind::Unsigned, "3"),
        dezi::tool::flag_option("verbose")}},
      {"demo-input-track-worker", "failed to spawn input-track worker", "input-track worker panicked"}};
  const auto args = dezi::tool::arguments(argc, argv);
  return dezi::tool::tool_main(
      frame, args, std::cout, std::cerr,
      [](dezi::tool::ParsedArgs&& parsed) {
        // Both dereferences rely on the option list above: mode is required and count has the
        // default "3".
        return Cli{std::string(*parsed.value("mode")), *parsed.unsigned_value("count"), parsed.flag("verbose")};
      },
      run);
}
