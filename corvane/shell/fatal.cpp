/*
 * Holds one process-wide hook behind a mutex. `fatal` calls it and then throws, `run_thread_body`
 * calls it for a std::exception that escaped, and the terminate handler installed by
 * `set_panic_hook` calls it before aborting.
 */
#include "corvane/shell/fatal.h"

#include <exception>
#include <mutex>

namespace corvane::shell {

namespace {

std::mutex& hook_mutex() {
  // Function-local, so it is constructed on first use and also works during static initialisation
  // elsewhere.
  static std::mutex m;
  return m;
}

PanicHook& hook_slot() {
  static PanicHook hook;
  return hook;
}

[[noreturn]] void on_terminate() {
  PanicInfo info{"<unknown>", 0, 0, std::nullopt};
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const Panic& panic) {
      info = panic.info;
    } catch (const std::exception& e) {
      info.message = e.what();
    } catch (...) {
    }
  }
  run_panic_hook(info);
  std::abort();
}

}  // namespace

void set_panic_hook(PanicHook hook) {
  {
    std::lock_guard<std::mutex> lock(hook_mutex());
    hook_slot() = std::move(hook);
  }
  std::set_terminate(on_terminate);
}

void run_panic_hook(const PanicInfo& info) {
  // The hook is copied under the lock but called outside it: the mutex is not recursive, so a hook
  // that itself reached `set_panic_hook` would otherwise deadlock.
  PanicHook hook;
  {
    std::lock_guard<std::mutex> lock(hook_mutex());
    hook = hook_slot();
  }
  if (hook) hook(info);
}

void fatal(std::string_view message, std::source_location where) {
  PanicInfo info{where.file_name(), where.line(), where.column(), std::string(message)};
  run_panic_hook(info);
  throw Panic{std::move(info)};
}

PanicInfo panic_info_for(const std::exception& e) { return PanicInfo{"<unknown>", 0, 0, std::string(e.what())}; }

void run_thread_body(const std::function<void()>& body) {
  try {
    body();
  } catch (const Panic&) {
  } catch (const std::exception& e) {
    run_panic_hook(panic_info_for(e));
  }
}

}  // namespace corvane::shell
