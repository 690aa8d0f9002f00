/*
 * Picks the run-time folder, creates it when missing and returns it only if it passes the checks
 * in private_folder. XDG_RUNTIME_DIR is used when it names a directory of this user, otherwise the
 * /tmp path. Once the base is picked, a failure is returned and the other place is not tried.
 */
#include "corvane/platform/user_runtime_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "corvane/platform/system_error.h"

namespace corvane::platform {

namespace {

// Creates `path` (0700) when missing and checks that it is ours alone.
Result<std::filesystem::path> private_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return error(last_system_error_text());
  struct stat info {};
  // lstat looks at a symbolic link itself, so a link fails the directory test whatever it points
  // to.
  if (::lstat(path.c_str(), &info) != 0) return error(last_system_error_text());
  // 0077 covers the group and other bits: 0700 passes, while 0755 leaves 0055 and is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
    return error(path.string() + " is not a private folder of this user");
  return path;
}

}  // namespace

Result<std::filesystem::path> user_runtime_dir() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    struct stat info {};
    if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid())
      return private_folder(std::filesystem::path(runtime) / "corvane");
  }
  return private_folder("/tmp/corvane-" + std::to_string(::getuid()));
}

std::string runtime_file_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' || c == '-';
    // Works byte by byte, so a three-byte UTF-8 character becomes "___".
    out.push_back(plain ? c : '_');
  }
  return out;
}

}  // namespace corvane::platform
