// The user's private folder for the shell's run-time names (mutex lock files, the
// single-instance socket): $XDG_RUNTIME_DIR/corvane, else /tmp/corvane-<uid>. It must be a real
// folder owned by the user and closed to everyone else; anything else is refused.
#pragma once

#include <filesystem>

#include "corvane/result.h"

namespace corvane::platform {

Result<std::filesystem::path> user_runtime_dir();

// A file name made of the letters, digits, ".", "_" and "-" of `name` (others become "_").
std::string runtime_file_name(std::string_view name);

}  // namespace corvane::platform
