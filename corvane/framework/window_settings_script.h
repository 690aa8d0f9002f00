// Window settings the browser window has no switch for, applied by a script in every page:
// with zoom hot keys off, Ctrl/Cmd with +, -, = or 0 and Ctrl with the mouse wheel do not zoom.
#pragma once

#include <optional>
#include <string>

#include "corvane/context/application_context.h"

namespace corvane::framework {

std::optional<std::string> window_settings_script(const context::WindowConfig& window);

}  // namespace corvane::framework
