// Hands a link (such as a steam:// address) to the desktop's protocol handler, the way the
// system's file-protocol handler does: standard streams connected to nothing, waited for.
#pragma once

#include <string>

#include "corvane/platform/child_process.h"

namespace corvane::platform {

// The handler program and its arguments for `link`.
SpawnSpec protocol_handler_command(const std::string& link);

}  // namespace corvane::platform
