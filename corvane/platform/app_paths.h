// Where the installed application and the user's application data live on this platform.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "corvane/result.h"

namespace corvane::platform {

// The folder the running program was installed into (the folder of its executable).
Result<std::filesystem::path> resource_dir();

// The user's roaming application-data folder: APPDATA when set, else XDG_CONFIG_HOME, else
// ~/.config; nothing when none of them is known.
std::optional<std::string> app_data_root();

// The interpreter shipped beside the shell, relative to the resource folder.
inline constexpr const char* kBundledInterpreter = "python/bin/python3";

}  // namespace corvane::platform
