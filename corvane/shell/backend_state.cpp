/*
 * Guards the backend record with a mutex and a flag that marks it broken. The guard's destructor
 * sets the flag before its lock member releases the mutex, and lock() tests it after acquiring, so
 * a waiting thread sees it.
 */
#include "corvane/shell/backend_state.h"

#include "corvane/shell/shell_texts.h"

namespace corvane::shell {

BackendGuard::BackendGuard(BackendProcess& owner, std::unique_lock<std::mutex> lock)
    : owner_(&owner), lock_(std::move(lock)), slot_(&owner.backend_), exceptions_at_lock_(std::uncaught_exceptions()) {}

BackendGuard::BackendGuard(BackendGuard&& other) noexcept
    : owner_(other.owner_),
      lock_(std::move(other.lock_)),
      slot_(other.slot_),
      exceptions_at_lock_(other.exceptions_at_lock_) {
  // A moved-from guard has no owner, so its destructor leaves the flag alone.
  other.owner_ = nullptr;
}

BackendGuard::~BackendGuard() {
  // Unwinding past a holder means the record may be half-changed: break the lock for good.
  if (owner_ && lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_lock_) owner_->broken_ = true;
}

Result<BackendGuard> BackendProcess::lock() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (broken_) return error(texts::kStateLockBroken.zh);
  return BackendGuard(*this, std::move(lock));
}

}  // namespace corvane::shell
