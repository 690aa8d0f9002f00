/*
 * Reads the installer's two-byte locale file and builds a page script from the locale and the
 * file's modification time. An unknown app-data root, a file that cannot be read or unexpected
 * content gives no script and no error.
 */
#include "corvane/commands/install_locale.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "corvane/platform/system_clock.h"
#include "corvane/shell/shell_paths.h"
#include "corvane/shell/shell_texts.h"
#include "corvane/text.h"

namespace corvane::commands {

std::optional<std::string> install_locale_script(const std::optional<std::string>& app_data) {
  if (!app_data) return std::nullopt;
  std::string path = (shell::app_folder(*app_data) / shell::kInstallerLocale).string();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  char bytes[2];
  bool read_ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 2 &&
                 ::pread(fd, bytes, 2, 0) == 2;
  ::close(fd);
  if (!read_ok) return std::nullopt;
  std::string locale(bytes, 2);
  if (locale != "zh" && locale != "en") return std::nullopt;
  // A time before 1970 would wrap to a huge number in the unsigned conversion below.
  if (info.st_mtim.tv_sec < 0) return std::nullopt;
  // Integer division drops the last two digits: 123456789 ns becomes 123456700.
  platform::uint128 stamp = static_cast<platform::uint128>(info.st_mtim.tv_sec) * 1000000000u +
                            static_cast<platform::uint128>(info.st_mtim.tv_nsec / 100) * 100u;
  return fill(texts::kInstallLocaleScript, {locale, platform::to_decimal(stamp)});
}

}  // namespace corvane::commands
