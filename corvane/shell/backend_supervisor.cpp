#include "corvane/shell/backend_supervisor.h"

#include <system_error>

#include "corvane/platform/app_paths.h"
#include "corvane/platform/system_error.h"
#include "corvane/shell/backend_http.h"
#include "corvane/shell/backend_launch.h"
#include "corvane/shell/backend_record.h"
#include "corvane/shell/backend_state.h"
#include "corvane/shell/data_migration.h"
#include "corvane/shell/desktop_log.h"
#include "corvane/shell/instance_id.h"
#include "corvane/shell/shell_paths.h"
#include "corvane/shell/shell_settings.h"
#include "corvane/shell/shell_texts.h"
#include "corvane/text.h"

namespace corvane::shell {

namespace {

namespace fs = std::filesystem;

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

StartupOutcome failed(std::string message) { return {StartupOutcome::Kind::Failed, std::move(message)}; }

// Confirms the identity of the server on the backend port; gives up after the configured
// number of attempts and ends the process it started.
StartupOutcome confirm_identity(BackendProcess& state, const ShellSettings& settings, const std::string& instance_id) {
  for (int attempt = 0; attempt < settings.identity_attempts; ++attempt) {
    {
      auto guard = state.lock();
      if (!guard) return failed(guard.error().text);
      if (!guard->has_value()) return {StartupOutcome::Kind::ShuttingDown, {}};
      auto ended = (*guard)->child.try_wait();
      if (ended && ended->has_value()) {
        forget_backend((*guard)->data_dir);
        guard->reset();
        return failed(texts::kBackendExitedEarly);
      }
    }
    auto answer = backend_http_request("GET", "/api/app/runtime-state", 2, settings.backend_port);
    if (answer && answer->find(instance_id) != std::string::npos) return {StartupOutcome::Kind::Confirmed, {}};
    settings.sleep(settings.poll_interval);
  }
  if (auto guard = state.lock()) {
    if (auto record = std::move(guard->slot())) {
      guard->reset();
      (void)record->child.terminate();
      (void)record->child.wait();
      forget_backend(record->data_dir);
    }
  }
  return failed(texts::kIdentityCheckFailed);
}

}  // namespace

StartupOutcome run_backend_startup(framework::AppHandle& app) {
  const ShellSettings& settings = app.settings();
  auto res = app.resource_dir();
  if (!res) return failed(fill(texts::kNoResourceDir, {res.error().text}));

  fs::path interpreter = *res / platform::kBundledInterpreter;
  if (!is_file(interpreter)) return failed(fill(texts::kNoInterpreter, {interpreter.string()}));
  fs::path entry = *res / "backend/app/run_server.py";
  if (!is_file(entry)) return failed(fill(texts::kNoEntryScript, {entry.string()}));
  auto app_data = platform::app_data_root();
  if (!app_data) return failed(texts::kNoAppData);
  fs::path migration = *res / "backend/app/desktop_data_migration.py";
  if (!is_file(migration)) return failed(fill(texts::kNoMigrationScript, {migration.string()}));

  // A backend left by a shell that was killed must not hold the data or the port any more.
  end_stale_backend(data_folder(*app_data));

  if (auto migrated = run_data_migration(interpreter, migration, *app_data); !migrated) return failed(migrated.error().text);

  fs::path data_dir = data_folder(*app_data);
  fs::path logs_dir = logs_folder_of(data_dir);
  std::error_code ec;
  fs::create_directories(logs_dir, ec);
  if (ec) return failed(fill(texts::kNoDataDir, {data_dir.string(), platform::system_error_text(ec.value())}));
  append_desktop_log(logs_dir, fill(texts::kStartingBackendLog, {interpreter.string(), entry.string()}));

  BackendLaunch launch{*res, interpreter, entry, data_dir, make_instance_id(), settings.backend_port};
  auto child = start_backend_server(launch, logs_dir);
  if (!child) return failed(child.error().text);
  record_backend(data_dir, child->pid(), launch.instance_id);
  {
    auto guard = app.backend_state().lock();
    if (!guard) return failed(guard.error().text);  // the new child's record is dropped here
    guard->slot() = BackendChild{std::move(*child), launch.instance_id, data_dir};
  }
  return confirm_identity(app.backend_state(), settings, launch.instance_id);
}

std::string startup_failure_text(const std::string& message) {
  if (message.find(texts::kUpgradeHint) != std::string::npos) return message;
  return message + texts::kReinstallHint;
}

void start_backend(framework::AppHandle& app) {
  StartupOutcome outcome = run_backend_startup(app);
  if (outcome.kind != StartupOutcome::Kind::Failed) return;
  app.show_message_dialog(texts::kStartFailedTitle, startup_failure_text(outcome.message), framework::DialogIcon::Error);
  app.backend_state().exit_approved = true;
  app.request_exit(1);
}

}  // namespace corvane::shell
