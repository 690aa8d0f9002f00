// The backend supervisor: checks the installation, runs the data migration, starts the server,
// records it in BackendProcess and confirms that the server answering on the backend port is
// the one it started. A failure ends in an error dialog and an exit with code 1. While the
// window is open it watches the backend: one that ends on its own is reaped, logged and shown
// to the user, who may start it again (the same start and identity check) or quit.
#pragma once

#include <optional>
#include <string>

#include "corvane/framework/app_handle.h"
#include "corvane/platform/child_process.h"
#include "corvane/shell/message.h"

namespace corvane::shell {

struct StartupOutcome {
  enum class Kind {
    Confirmed,     // the backend answered with our instance id
    ShuttingDown,  // the record was taken away meanwhile: the application is ending
    Failed,
  };
  Kind kind = Kind::Confirmed;
  Message message;                // for Failed
  std::optional<Message> advice;  // what the dialog adds after the message
  std::string instance_id;        // for Confirmed
};

// Steps up to the identity check, without the failure dialog.
StartupOutcome run_backend_startup(framework::AppHandle& app);

// The text shown for a failed start: the message, then its advice (reinstalling, unless the
// message asks for an upgrade; the busy port, when another program holds it).
std::string startup_failure_text(const StartupOutcome& outcome, framework::Language language);

// Waits while the backend of `instance_id` runs. Its exit status when it ended on its own;
// nothing when its record was taken away (a shutdown) or replaced.
std::optional<platform::ExitStatus> watch_backend(framework::AppHandle& app, const std::string& instance_id);

// Thread body: starts the backend and watches it; a failed start shows the dialog, approves
// the exit and asks the application to exit with code 1.
void start_backend(framework::AppHandle& app);

}  // namespace corvane::shell
