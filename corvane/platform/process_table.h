// Looks through the system's table of running processes: the processes of this user whose
// environment holds a given entry (descendants inherit it, whatever group or session they
// moved to), and whether a process still runs. Zombies run nothing and do not count.
#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace corvane::platform {

// Running processes of this user whose environment has exactly `entry` ("NAME=value").
std::vector<pid_t> processes_with_environment(std::string_view entry);

bool process_running(pid_t pid);

}  // namespace corvane::platform
