// desktop.log: one plain line per entry, appended; the file is opened, written and closed for
// every entry and failures are ignored.
#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::shell {

void append_desktop_log(const std::filesystem::path& logs_dir, std::string_view line);

}  // namespace corvane::shell
