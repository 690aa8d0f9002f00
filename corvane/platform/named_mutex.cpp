#include "corvane/platform/named_mutex.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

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
  // Abstract names start with a NUL byte; the user id keeps users apart like a logon session.
  std::string key = std::string(1, '\0') + "corvane-mutex/" + std::to_string(::getuid()) + "/";
  key.append(name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (key.size() > sizeof(address.sun_path)) return mutex_error(ENAMETOOLONG);
  std::memcpy(address.sun_path, key.data(), key.size());

  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return mutex_error(errno);
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + key.size());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
    return NamedMutex{NamedMutexHandle(fd), false};
  }
  int bind_error = errno;
  if (bind_error == EADDRINUSE) return NamedMutex{NamedMutexHandle(fd), true};
  ::close(fd);
  return mutex_error(bind_error);
}

}  // namespace corvane::platform
