// Named mutexes in the per-user namespace. On this platform a name is a lock file in the
// user's private run-time folder: the mutex exists while some process holds the file's lock,
// and the system frees it when that process ends, however it ends.
#pragma once

#include <string_view>

#include "corvane/result.h"

namespace corvane::platform {

class NamedMutexHandle {
 public:
  NamedMutexHandle() = default;
  explicit NamedMutexHandle(int fd) : fd_(fd) {}
  NamedMutexHandle(NamedMutexHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  NamedMutexHandle& operator=(NamedMutexHandle&& other) noexcept;
  NamedMutexHandle(const NamedMutexHandle&) = delete;
  NamedMutexHandle& operator=(const NamedMutexHandle&) = delete;
  ~NamedMutexHandle() { close(); }

  void close();
  bool is_open() const { return fd_ >= 0; }
  // Keeps the name taken until the process ends.
  void keep_until_exit() { fd_ = -1; }

 private:
  int fd_ = -1;
};

struct NamedMutex {
  NamedMutexHandle handle;
  bool already_existed = false;
};

// Creates or opens the mutex `name` without taking ownership. The error text is
// "CreateMutexW 失败，错误码 {}" with the system error number.
Result<NamedMutex> create_named_mutex(std::string_view name);

}  // namespace corvane::platform
