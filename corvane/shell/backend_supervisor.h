// The backend supervisor: checks the installation, runs the data migration, starts the server,
// records it in BackendProcess and confirms that the server answering on the backend port is
// the one it started. A failure ends in an error dialog and an exit with code 1.
#pragma once

#include <string>

#include "corvane/framework/app_handle.h"

namespace corvane::shell {

struct StartupOutcome {
  enum class Kind {
    Confirmed,     // the backend answered with our instance id
    ShuttingDown,  // the record was taken away meanwhile: the application is ending
    Failed,
  };
  Kind kind = Kind::Confirmed;
  std::string message;  // for Failed
};

// Steps up to the identity check, without the failure dialog.
StartupOutcome run_backend_startup(framework::AppHandle& app);

// The text shown for a failed start: the message, plus the reinstall paragraph unless the
// message already asks for an upgrade.
std::string startup_failure_text(const std::string& message);

// Thread body: runs the start-up and, on failure, shows the dialog, approves the exit and
// asks the application to exit with code 1.
void start_backend(framework::AppHandle& app);

}  // namespace corvane::shell
