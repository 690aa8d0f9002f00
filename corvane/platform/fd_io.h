// Descriptor helpers shared by the shell's sockets and pipes.
#pragma once

#include <string_view>

namespace corvane::platform {

// Sends everything, continuing after partial sends and retrying interrupted ones; false on an
// error or a send that accepted no bytes. Never raises SIGPIPE.
bool send_all(int fd, std::string_view bytes);

struct PipeFds {
  int read = -1;
  int write = -1;
};

// A pipe whose ends are closed in spawned children unless handed over explicitly.
bool open_pipe(PipeFds& fds);

}  // namespace corvane::platform
