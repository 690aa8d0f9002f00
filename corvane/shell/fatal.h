// Unrecoverable internal errors. `fatal` passes the process-wide panic hook and then unwinds
// the calling thread with a Panic; thread bodies end quietly on it, and on the main thread it
// ends the program. Any other exception escaping a thread goes through the hook as well.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace corvane::shell {

struct PanicInfo {
  std::string file;
  uint32_t line = 0;
  uint32_t column = 0;
  std::optional<std::string> message;
};

// Thrown by `fatal` after the hook ran.
struct Panic {
  PanicInfo info;
};

using PanicHook = std::function<void(const PanicInfo&)>;

// Replaces (and drops) the current hook; also routes uncaught exceptions through it.
void set_panic_hook(PanicHook hook);
void run_panic_hook(const PanicInfo& info);

[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

// Runs `body` as a thread's whole work: a Panic ends it quietly (the hook has already reported
// it); any other exception is reported through the hook first. Either way only this thread ends.
void run_thread_body(const std::function<void()>& body);

// The hook's report of an exception that escaped `where` ("<unknown>" location).
PanicInfo panic_info_for(const std::exception& e);

}  // namespace corvane::shell
