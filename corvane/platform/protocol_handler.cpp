/*
 * Builds the xdg-open command with the link as its single argument, without starting it.
 */
#include "corvane/platform/protocol_handler.h"

namespace corvane::platform {

SpawnSpec protocol_handler_command(const std::string& link) {
  SpawnSpec spec;
  spec.program = "/usr/bin/xdg-open";
  spec.args = {link};
  return spec;
}

}  // namespace corvane::platform
