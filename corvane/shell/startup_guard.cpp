/*
 * Decides from two named mutexes whether this copy may start. The edition mutex is tried first,
 * because it tells a second copy of the same edition, which hands over, from another edition,
 * which is refused. Asking for the runtime mutex first would refuse both.
 */
#include "corvane/shell/startup_guard.h"

#include "corvane/shell/shell_texts.h"
#include "corvane/text.h"

namespace corvane::shell {

std::string edition_mutex_name(std::string_view prefix, std::string_view edition) {
  return fill(texts::kEditionMutexTemplate, {prefix, edition});
}

std::string runtime_mutex_name(std::string_view prefix) { return fill(texts::kRuntimeMutexTemplate, {prefix}); }

namespace {

// Both handles stay empty, so a refused copy holds no name through its guard.
StartupGuard refuse(std::string message) {
  StartupGuard guard;
  guard.kind = StartupGuard::Kind::Refuse;
  guard.message = std::move(message);
  return guard;
}

}  // namespace

StartupGuard take_startup_guard(std::string_view prefix, std::string_view edition) {
  auto edition_mutex = platform::create_named_mutex(edition_mutex_name(prefix, edition));
  if (!edition_mutex) return refuse(fill(texts::kMutexCheckFailed, {edition_mutex.error().text}));
  if (edition_mutex->already_existed) {
    // Released at once, and the returned guard carries no handle, so this copy does not keep the
    // name taken while `run_shell` tries again.
    edition_mutex->handle.close();
    return StartupGuard{StartupGuard::Kind::HandOver, {}, {}, {}};
  }
  auto runtime_mutex = platform::create_named_mutex(runtime_mutex_name(prefix));
  if (!runtime_mutex) return refuse(fill(texts::kMutexCheckFailed, {runtime_mutex.error().text}));  // edition handle closes
  if (runtime_mutex->already_existed) {
    return refuse(fill(texts::kOtherEditionRunning, {texts::kProductName, texts::kProductName}));
  }
  // Ownership of both handles moves to the caller; `run_shell` then keeps them until the process
  // exits.
  return StartupGuard{StartupGuard::Kind::Proceed, {}, std::move(edition_mutex->handle), std::move(runtime_mutex->handle)};
}

}  // namespace corvane::shell
