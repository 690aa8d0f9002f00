/*
 * Deletes sandbox folders whose owning process is this one or no longer runs. The owner is read
 * from the folder's name, and entries whose name does not fit exactly are left alone.
 */
#include "corvane/framework/sandbox_leftovers.h"

#include <signal.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace corvane::framework {

namespace fs = std::filesystem;

std::optional<fs::path> sandbox_instance_folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::nullopt;
  return fs::path(runtime) / ".flatpak";
}

namespace {

// The application's process id in "webkit-<pid>-<n>", or nothing for any other name.
std::optional<pid_t> owner_of(const std::string& name) {
  constexpr std::string_view prefix = "webkit-";
  if (name.rfind(prefix, 0) != 0) return std::nullopt;
  std::string_view rest = std::string_view(name).substr(prefix.size());
  size_t dash = rest.find('-');
  // Both numbers must be present: "webkit-12-" and "webkit--3" are rejected.
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == rest.size()) return std::nullopt;
  for (char c : rest.substr(dash + 1))
    if (c < '0' || c > '9') return std::nullopt;
  pid_t pid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + dash, pid);
  // Parsing must stop exactly at the dash, so "webkit-12x-3" gives no owner.
  if (ec != std::errc() || end != rest.data() + dash || pid <= 0) return std::nullopt;
  return pid;
}

// Signal 0 delivers nothing and only tests for existence; EPERM means the process exists under
// another user.
bool runs(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void remove_sandbox_leftovers(const fs::path& folder, std::optional<pid_t> own) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    auto owner = owner_of(it->path().filename().string());
    if (!owner || !it->is_directory(ec) || it->is_symlink(ec)) continue;
    // The caller's own folders go even though its process still runs.
    if (owner == own || !runs(*owner)) {
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
  }
  fs::remove(folder, ec);  // only when it is empty now
}

}  // namespace corvane::framework
