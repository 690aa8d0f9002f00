/*
 * Scans the numeric entries of /proc for this user's processes, keeping those whose environment
 * holds an exact entry and whose state letter shows that they still run. A process may end between
 * these steps; files that can no longer be opened then read as empty, which counts as no match or
 * as gone, so the scan simply goes on.
 */
#include "corvane/platform/process_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace corvane::platform {

namespace {

// Returns what was read up to the end, an error or the limit. The limit is tested between reads,
// so the result can exceed it: with 4096, the first read may already bring 8192 bytes.
std::string read_small_file(const std::string& path, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string data;
  char buf[8192];
  while (data.size() < limit) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

// The state letter of /proc/<pid>/stat; 0 when the process is gone.
char process_state(pid_t pid) {
  std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat", 4096);
  size_t close = stat.rfind(')');  // the command name may hold spaces and parentheses
  if (close == std::string::npos || close + 2 >= stat.size()) return 0;
  // In "42 (a) b) S 1" the last ")" is at index 8, so the state letter "S" is at 10.
  return stat[close + 2];
}

bool environment_has(pid_t pid, std::string_view entry) {
  std::string env = read_small_file("/proc/" + std::to_string(pid) + "/environ", 1 << 20);
  size_t start = 0;
  while (start < env.size()) {
    size_t end = env.find('\0', start);
    if (end == std::string::npos) end = env.size();
    // Entries are separated by NULs and compared whole, so "A=1" matches neither "A=12" nor
    // "BA=1".
    if (std::string_view(env).substr(start, end - start) == entry) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::vector<pid_t> processes_with_environment(std::string_view entry) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  uid_t me = ::getuid();
  while (dirent* item = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(item->d_name, &end, 10);
    // Skips names that are not entirely a positive number, such as "self", and the calling
    // process, which may carry the entry itself.
    if (pid <= 0 || *end != '\0' || pid == ::getpid()) continue;
    struct stat info {};
    std::string dir = std::string("/proc/") + item->d_name;
    if (::stat(dir.c_str(), &info) != 0 || info.st_uid != me) continue;
    if (!environment_has(static_cast<pid_t>(pid), entry)) continue;
    char state = process_state(static_cast<pid_t>(pid));
    if (state != 0 && state != 'Z' && state != 'X') found.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return found;
}

bool process_running(pid_t pid) {
  char state = process_state(pid);
  return state != 0 && state != 'Z' && state != 'X';
}

}  // namespace corvane::platform
