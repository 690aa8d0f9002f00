// BackendProcess: the shell's record of the started backend and the two exit flags. The
// record sits behind a lock that breaks when a fatal error unwinds through a holder; every
// later lock attempt then reports the broken lock.
#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/platform/child_process.h"
#include "corvane/result.h"

namespace corvane::shell {

struct BackendChild {
  platform::ChildProcess child;
  std::string instance_id;
  std::filesystem::path data_dir;
};

class BackendProcess;

// The locked `backend` record; unlocks when it goes away.
class BackendGuard {
 public:
  BackendGuard(BackendGuard&& other) noexcept;
  BackendGuard(const BackendGuard&) = delete;
  BackendGuard& operator=(const BackendGuard&) = delete;
  BackendGuard& operator=(BackendGuard&&) = delete;
  ~BackendGuard();

  std::optional<BackendChild>& slot() { return *slot_; }
  bool has_value() const { return slot_->has_value(); }
  void reset() { slot_->reset(); }
  // The stored record; only when has_value().
  BackendChild& operator*() { return **slot_; }
  BackendChild* operator->() { return &**slot_; }

 private:
  friend class BackendProcess;
  BackendGuard(BackendProcess& owner, std::unique_lock<std::mutex> lock);
  BackendProcess* owner_;
  std::unique_lock<std::mutex> lock_;
  std::optional<BackendChild>* slot_;
  int exceptions_at_lock_;
};

class BackendProcess {
 public:
  // The locked record, or "后端进程状态锁已损坏" when the lock is broken.
  Result<BackendGuard> lock();

  std::atomic<bool> exit_check_running{false};
  std::atomic<bool> exit_approved{false};
  // Set once, by the exit check that allowed the exit or by a second stop signal that forced
  // it: whichever comes first carries the exit out, the other stands back.
  std::atomic<bool> exit_decided{false};

 private:
  friend class BackendGuard;
  std::mutex mutex_;
  std::optional<BackendChild> backend_;
  std::atomic<bool> broken_{false};
};

inline Result<BackendGuard> lock_backend_state(BackendProcess& state) { return state.lock(); }

}  // namespace corvane::shell
