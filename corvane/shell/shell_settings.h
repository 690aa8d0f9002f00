// Fixed figures of the backend protocol, kept in one record so tests can shorten the waits and
// point the shell at a stand-in backend on another port.
#pragma once

#include <chrono>
#include <cstdint>

#include "corvane/platform/system_clock.h"
#include "corvane/shell/backend_http.h"

namespace corvane::shell {

struct ShellSettings {
  uint16_t backend_port = kBackendPort;
  int identity_attempts = 120;
  int shutdown_waits = 180;
  std::chrono::milliseconds poll_interval{100};
  // How often the running backend is looked at, to notice that it ended on its own.
  std::chrono::milliseconds watch_interval{250};
  platform::Sleeper sleep = platform::real_sleeper();
};

}  // namespace corvane::shell
