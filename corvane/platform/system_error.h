// The system's message for an error number, as the shell shows it to the user.
#pragma once

#include <string>

namespace corvane::platform {

// "No such file or directory (os error 2)".
std::string system_error_text(int error_number);
// The same for the calling thread's current errno.
std::string last_system_error_text();

}  // namespace corvane::platform
