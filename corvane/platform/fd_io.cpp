/*
 * Hands a whole buffer to a socket in as many sends as it takes, and opens close-on-exec pipes.
 */
#include "corvane/platform/fd_io.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace corvane::platform {

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool open_pipe(PipeFds& fds) {
  int pair[2];
  if (::pipe2(pair, O_CLOEXEC) != 0) return false;
  // Reached only on success, so a failed call leaves the caller's fds as they were.
  fds.read = pair[0];
  fds.write = pair[1];
  return true;
}

}  // namespace corvane::platform
