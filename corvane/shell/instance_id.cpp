/*
 * Joins the process id to the current time in nanoseconds, so a process id that the system reuses
 * later still yields a different id.
 */
#include "corvane/shell/instance_id.h"

#include <unistd.h>

#include "corvane/platform/system_clock.h"
#include "corvane/text.h"

namespace corvane::shell {

std::string make_instance_id() {
  return fill("{}-{}", {std::to_string(::getpid()), platform::to_decimal(platform::nanos_since_epoch())});
}

}  // namespace corvane::shell
