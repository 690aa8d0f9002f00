// desktop.log: one line per event, appended, each beginning with the local time it was
// written ("[2025-03-04 17:05:09.125] "); the file is opened, written and closed for every
// entry and failures are ignored.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::shell {

void append_desktop_log(const std::filesystem::path& logs_dir, std::string_view line);

// "[YYYY-MM-DD HH:MM:SS.mmm] " for the current local time.
std::string desktop_log_stamp();

}  // namespace corvane::shell
