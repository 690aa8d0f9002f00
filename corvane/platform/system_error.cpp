/*
 * Joins the system's message and the error number into one text.
 */
#include "corvane/platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace corvane::platform {

std::string system_error_text(int error_number) {
  char buf[256];
  // This strerror_r returns the message, which need not be stored in buf.
  const char* message = strerror_r(error_number, buf, sizeof buf);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace corvane::platform
