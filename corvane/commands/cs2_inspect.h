// launch_cs2_inspect: opens an item inspect link in the game through the Steam protocol.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/platform/child_process.h"
#include "corvane/result.h"

namespace corvane::commands {

// The Steam link for a hex payload (trimmed), or nothing when the payload is invalid: 12 to
// 8192 hex digits, an even count.
std::optional<std::string> inspect_link(std::string_view hex);

// Runs a launch request to its end; the real one spawns and waits.
using Runner = std::function<Result<platform::ExitStatus>(const platform::SpawnSpec&)>;
Result<platform::ExitStatus> run_and_wait(const platform::SpawnSpec& spec);

Status launch_cs2_inspect(std::string_view hex, const Runner& run = run_and_wait);

}  // namespace corvane::commands
