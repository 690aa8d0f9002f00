// Program entry of the desktop shell: panic log, single-instance guard, assembly of the
// application, the application context built on its own 8 MiB thread, and the event loop.
#pragma once

namespace corvane::shell {

// The process exit code.
int run_shell();

}  // namespace corvane::shell
