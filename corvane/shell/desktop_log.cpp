#include "corvane/shell/desktop_log.h"

#include <cstdio>
#include <string>

#include "corvane/shell/shell_paths.h"

namespace corvane::shell {

void append_desktop_log(const std::filesystem::path& logs_dir, std::string_view line) {
  std::FILE* file = std::fopen((logs_dir / kDesktopLog).c_str(), "ae");
  if (!file) return;
  std::string entry(line);
  entry.push_back('\n');
  std::fwrite(entry.data(), 1, entry.size(), file);
  std::fclose(file);
}

}  // namespace corvane::shell
