/*
 * Maps a mutex name to a lock file and tries to take an exclusive flock on it without waiting.
 * Getting the lock means the name was free; finding it held means the mutex already existed, and
 * the handle then holds the file open without a lock. The files are not deleted, since the lock
 * and not the file decides.
 */
#include "corvane/platform/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "corvane/platform/user_runtime_dir.h"
#include "corvane/text.h"

namespace corvane::platform {

NamedMutexHandle& NamedMutexHandle::operator=(NamedMutexHandle&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void NamedMutexHandle::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

Error mutex_error(int error_number) {
  return error(fill("CreateMutexW 失败，错误码 {}", {std::to_string(error_number)}));
}

}  // namespace

Result<NamedMutex> create_named_mutex(std::string_view name) {
  auto folder = user_runtime_dir();
  if (!folder) return mutex_error(EACCES);
  std::string path = (*folder / ("mutex-" + runtime_file_name(name))).string();
  // Close-on-exec: a child (the backend, the browser) must not keep the name alive.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return mutex_error(errno);
  // flock belongs to the open file description, so a second open in the same process conflicts
  // too.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return NamedMutex{NamedMutexHandle(fd), false};
  // Saved because close may overwrite errno.
  int lock_error = errno;
  if (lock_error == EWOULDBLOCK) return NamedMutex{NamedMutexHandle(fd), true};
  ::close(fd);
  return mutex_error(lock_error);
}

}  // namespace corvane::platform
