/*
 * Finds the folders afresh on each call, one from the kernel's link to the running executable, the
 * other from environment variables.
 */
#include "corvane/platform/app_paths.h"

#include <cstdlib>
#include <system_error>

#include "corvane/platform/system_error.h"

namespace corvane::platform {

Result<std::filesystem::path> resource_dir() {
  std::error_code ec;
  // The link names the executable itself, even when the program was started through PATH or a
  // symbolic link.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return error(system_error_text(ec.value()));
  return exe.parent_path();
}

std::optional<std::string> app_data_root() {
  for (const char* name : {"APPDATA", "XDG_CONFIG_HOME"}) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    if (value && *value) return std::string(value);
  }
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config";
  return std::nullopt;
}

}  // namespace corvane::platform
