// The open-file dialog on this platform: the page's own file chooser, opened from the program
// through DevTools, with the chosen files' absolute paths read back like dropped files.
#pragma once

#include <nlohmann/json.hpp>

#include "corvane/commands/dropped_files.h"

namespace corvane::framework {

// `options`: {directory, multiple, filters: [{name, extensions}]}. Gives null when nothing was
// chosen, the path for a single choice, or the list of paths for `multiple`. `wait_for_user`
// performs the one call that waits while the user chooses; `devtools` the short ones.
Result<nlohmann::json> open_file_dialog(const commands::DevToolsCall& wait_for_user, const commands::DevToolsCall& devtools,
                                        const nlohmann::json& options);

// The chooser's accept list for the filters: ".dem,.txt".
std::string accept_list(const nlohmann::json& filters);

}  // namespace corvane::framework
