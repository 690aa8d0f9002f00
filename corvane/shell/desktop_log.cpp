/*
 * Builds a timestamped entry in memory and appends it to the log with one write, giving up quietly
 * if the file cannot be opened.
 */
#include "corvane/shell/desktop_log.h"

#include <time.h>

#include <cstdio>

#include "corvane/shell/shell_paths.h"

namespace corvane::shell {

std::string desktop_log_stamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  char text[40];
  size_t n = strftime(text, sizeof text, "[%Y-%m-%d %H:%M:%S", &local);
  // Continues at `n`, where strftime stopped; integer division cuts to milliseconds, so 125999999
  // ns prints as .125.
  std::snprintf(text + n, sizeof text - n, ".%03ld] ", now.tv_nsec / 1000000);
  return text;
}

void append_desktop_log(const std::filesystem::path& logs_dir, std::string_view line) {
  std::FILE* file = std::fopen((logs_dir / kDesktopLog).c_str(), "ae");
  if (!file) return;
  std::string entry = desktop_log_stamp();
  // One event, one line: what the line carries from elsewhere keeps to it.
  for (char c : line) entry += (c == '\n' || c == '\r') ? ' ' : c;
  entry.push_back('\n');
  std::fwrite(entry.data(), 1, entry.size(), file);
  std::fclose(file);
}

}  // namespace corvane::shell
