// The web view's sandbox keeps a folder for every sandboxed process it starts, under
// $XDG_RUNTIME_DIR/.flatpak, named "webkit-<process id of the application>-<n>", and does not
// take it away when the process ends: two piled up for every start. The application removes
// its own at its end, and at its start those of an earlier copy that could not (killed).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace corvane::framework {

// The folder they live in: $XDG_RUNTIME_DIR/.flatpak; nothing without XDG_RUNTIME_DIR.
std::optional<std::filesystem::path> sandbox_instance_folder();

// Removes the folders of process `own` (when given) and of every process id that no longer
// runs; takes the emptied parent folder away as well. Failures are ignored.
void remove_sandbox_leftovers(const std::filesystem::path& folder, std::optional<pid_t> own);

}  // namespace corvane::framework
