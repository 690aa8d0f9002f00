/*
 * Loads the old interface state file as raw text, checking only that it is UTF-8. Callers can tell
 * three outcomes apart: an error, an empty optional when no regular file is there, and the text
 * itself.
 */
#include "corvane/commands/legacy_ui_state.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "corvane/platform/system_error.h"
#include "corvane/shell/shell_paths.h"
#include "corvane/shell/shell_texts.h"
#include "corvane/text.h"

namespace corvane::commands {

Result<std::optional<std::string>> read_legacy_ui_state(const std::optional<std::string>& app_data) {
  if (!app_data) return error(texts::kNoAppData.zh);
  std::filesystem::path path = shell::data_folder(*app_data) / shell::kLegacyUiState;
  std::error_code ec;
  // The error code overload does not throw for file system errors; such a failure also counts as
  // no file.
  if (!std::filesystem::is_regular_file(path, ec)) return std::optional<std::string>{};

  auto unreadable = [&](const std::string& why) { return error(fill(texts::kLegacyStateUnreadable, {path.string(), why})); };
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (!file) return unreadable(platform::last_system_error_text());
  std::string text;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
  bool failed = std::ferror(file);
  // Saved before fclose, which may overwrite errno.
  int read_error = errno;
  std::fclose(file);
  if (failed) return unreadable(platform::system_error_text(read_error));
  // Checked on the whole text, since a character may straddle two read chunks.
  if (!is_valid_utf8(text)) return unreadable("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(text));
}

}  // namespace corvane::commands
