// Events the application's event loop hands to the run-event handler.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::framework {

// The framework's exit code for "restart the application"; never held back.
inline constexpr int32_t kRestartExitCode = 2147483647;

struct RunEvent {
  enum class Kind {
    Exit,                  // the event loop is ending
    ExitRequested,         // an exit was asked for; `code` is empty when no window is left
    WindowCloseRequested,  // a window asked to close; `label` names it
    StopSignal,            // the process got a stop signal (SIGTERM, SIGINT, SIGHUP)
    Other,
  };
  Kind kind = Kind::Other;
  std::optional<int32_t> code;
  std::string label;

  // Holds the exit or close back.
  void prevent() { prevented = true; }
  bool prevented = false;
};

}  // namespace corvane::framework
