// The id the shell gives its backend: "<process id>-<nanoseconds since 1970 UTC>".
#pragma once

#include <string>

namespace corvane::shell {

std::string make_instance_id();

}  // namespace corvane::shell
