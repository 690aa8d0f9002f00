// The shell's three named commands, registered with the application's command router.
#pragma once

namespace corvane::framework {
class DesktopApp;
}

namespace corvane::shell {

void register_shell_commands(framework::DesktopApp& app);

}  // namespace corvane::shell
