// The updater plugin's commands: check the release manifest, download a package (progress
// streamed to the page) and verify it against the configured public key, install it. Nothing
// downloaded runs before its signature checked out.
#pragma once

#include <string>

#include "corvane/result.h"

namespace corvane::framework {
class DesktopApp;
}

namespace corvane::updater {

void register_updater_commands(framework::DesktopApp& app);

}  // namespace corvane::updater
