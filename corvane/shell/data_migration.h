// The backend's data migration, run before the server starts: "<python> -I <script> --appdata
// <APPDATA>" with both output streams captured. Exit code 0 is done, 3 means the data belongs
// to a newer version, anything else is a failure explained on standard error.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <optional>

#include "corvane/platform/child_process.h"
#include "corvane/shell/message.h"

namespace corvane::shell {

platform::SpawnSpec migration_command(const std::filesystem::path& interpreter, const std::filesystem::path& script,
                                      const std::string& app_data);

// The user-facing message for a migration that ended with `status` and standard error `err`.
Message migration_failure_message(const platform::ExitStatus& status, std::string_view err);

// Nothing when the migration succeeded, else the message for the user.
std::optional<Message> run_data_migration(const std::filesystem::path& interpreter, const std::filesystem::path& script,
                          const std::string& app_data);

}  // namespace corvane::shell
