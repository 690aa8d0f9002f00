// read_legacy_ui_state: the text of an earlier interface's preferences file, handed over
// unparsed, or nothing when there is no such file.
#pragma once

#include <optional>
#include <string>

#include "corvane/result.h"

namespace corvane::commands {

// `app_data` is the application-data root, or nothing when it is unknown.
Result<std::optional<std::string>> read_legacy_ui_state(const std::optional<std::string>& app_data);

}  // namespace corvane::commands
