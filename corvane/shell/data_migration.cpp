/*
 * Runs the migration script as a child process, waits for its captured result, and turns any
 * unsuccessful ending into a message for the user.
 */
#include "corvane/shell/data_migration.h"

#include "corvane/shell/shell_texts.h"
#include "corvane/text.h"

namespace corvane::shell {

platform::SpawnSpec migration_command(const std::filesystem::path& interpreter, const std::filesystem::path& script,
                                      const std::string& app_data) {
  platform::SpawnSpec spec;
  spec.program = interpreter;
  spec.args = {"-I", script.string(), "--appdata", app_data};
  spec.env = {{"PYTHONNOUSERSITE", "1"}, {"PYTHONDONTWRITEBYTECODE", "1"}};
  spec.die_with_parent = true;
  return spec;
}

Message migration_failure_message(const platform::ExitStatus& status, std::string_view err) {
  // `reason` is a view into `text`, so `text` has to stay alive until the message is built.
  std::string text = utf8_lossy(err);
  std::string_view reason = trim(text);
  // An exit code is read only when no signal ended the process, so a signalled run is reported as
  // a plain failure.
  if (!status.signaled && status.code == 3) {
    std::string_view prefix = texts::kMigrationRefusedPrefix;
    while (reason.substr(0, prefix.size()) == prefix) reason.remove_prefix(prefix.size());
    reason = trim(reason);
    return Message{fill(texts::kNewerVersionData.zh, {texts::kUpgradeHint.zh, reason}),
                   fill(texts::kNewerVersionData.en, {texts::kUpgradeHint.en, reason})};
  }
  // Blank error output trims to nothing, and the exit status is then the only explanation left.
  if (!reason.empty()) return say(texts::kMigrationFailed, {reason});
  return say(texts::kMigrationFailedCode, {status.text()});
}

std::optional<Message> run_data_migration(const std::filesystem::path& interpreter, const std::filesystem::path& script,
                          const std::string& app_data) {
  auto run = platform::run_captured(migration_command(interpreter, script, app_data));
  if (!run) return say(texts::kMigrationNotRun, {run.error().text});
  if (run->status.success()) return std::nullopt;
  return migration_failure_message(run->status, run->err);
}

}  // namespace corvane::shell
