/*
 * Takes a backend from the installation checks through its start and identity check to its end.
 * start_backend loops over run_backend_startup, watch_backend and the question to the user, and
 * goes round again only when the user asks for it. The record in BackendProcess is the shared
 * state: an empty slot tells these functions that a shutdown took the backend away. The lock is
 * therefore released before each request to the server and each sleep.
 */
#include "corvane/shell/backend_supervisor.h"

#include <system_error>

#include "corvane/platform/app_paths.h"
#include "corvane/platform/loopback_socket.h"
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

// The choice rests on the Chinese text: a message keeps the reinstall advice away only by
// containing kUpgradeHint.zh.
StartupOutcome failed(Message message) {
  StartupOutcome outcome{StartupOutcome::Kind::Failed, std::move(message), std::nullopt, {}};
  // A message that asks for an upgrade stands alone; every other one advises a reinstall.
  if (outcome.message.zh.find(texts::kUpgradeHint.zh) == std::string::npos) outcome.advice = say(texts::kReinstallHint);
  return outcome;
}

StartupOutcome lock_failed() { return failed(say(texts::kStateLockBroken)); }

std::string port_text(uint16_t port) { return std::to_string(port); }

// The backend ended while starting. When another program holds the port, that is why: say so
// instead of pointing to the log.
StartupOutcome ended_while_starting(uint16_t port) {
  // The outcome for a busy port is built directly, because failed() would add the reinstall advice
  // to it.
  if (!platform::loopback_port_taken(port)) return failed(say(texts::kBackendExitedEarly));
  return {StartupOutcome::Kind::Failed, say(texts::kPortInUse, {port_text(port)}), std::nullopt, {}};
}

// Confirms the identity of the server on the backend port; gives up after the configured
// number of attempts and ends the process it started.
StartupOutcome confirm_identity(BackendProcess& state, const ShellSettings& settings, const std::string& instance_id,
                                const fs::path& logs_dir) {
  // One attempt looks at the process, sends one request and sleeps. The inner block ends the guard
  // before the request, so a shutdown can take the record in between.
  for (int attempt = 0; attempt < settings.identity_attempts; ++attempt) {
    bool ended_early = false;
    {
      auto guard = state.lock();
      if (!guard) return lock_failed();
      if (!guard->has_value()) return {StartupOutcome::Kind::ShuttingDown, {}, std::nullopt, {}};
      auto ended = (*guard)->child.try_wait();
      // Only a successful query that carries a status counts as ended. A failed query or a running
      // process goes on to the request.
      if (ended && ended->has_value()) {
        forget_backend((*guard)->data_dir);
        guard->reset();
        ended_early = true;
      }
    }
    if (ended_early) return ended_while_starting(settings.backend_port);
    auto answer = backend_http_request("GET", "/api/app/runtime-state", 2, settings.backend_port);
    // The id is searched for in the raw answer, so the place where the server puts it does not
    // matter. Another server's answer lacks it and uses up an attempt.
    if (answer && answer->find(instance_id) != std::string::npos) {
      append_desktop_log(logs_dir, fill(texts::kBackendConfirmedLog, {instance_id, port_text(settings.backend_port)}));
      return {StartupOutcome::Kind::Confirmed, {}, std::nullopt, instance_id};
    }
    settings.sleep(settings.poll_interval);
  }
  if (auto guard = state.lock()) {
    // Moving out of the optional leaves it engaged with a moved-from value, so the reset is needed
    // to make the slot read as empty. The lock is held until the process has been waited for.
    if (auto record = std::move(guard->slot())) {
      guard->reset();
      (void)record->child.terminate();
      (void)record->child.wait();
      forget_backend(record->data_dir);
    }
  }
  StartupOutcome outcome = failed(say(texts::kIdentityCheckFailed));
  // The port is probed after the cleanup above, so that the server just ended does not count as
  // the program holding it.
  if (platform::loopback_port_taken(settings.backend_port))
    outcome.advice = say(texts::kPortInUseHint, {port_text(settings.backend_port)});
  return outcome;
}

}  // namespace

// The installation checks come first, so an incomplete installation fails before an old process is
// killed or data is migrated. The migration in turn comes before the new server, which gets the
// same data folder.
StartupOutcome run_backend_startup(framework::AppHandle& app) {
  const ShellSettings& settings = app.settings();
  auto res = app.resource_dir();
  if (!res) return failed(say(texts::kNoResourceDir, {res.error().text}));

  fs::path interpreter = *res / platform::kBundledInterpreter;
  if (!is_file(interpreter)) return failed(say(texts::kNoInterpreter, {interpreter.string()}));
  fs::path entry = *res / "backend/app/run_server.py";
  if (!is_file(entry)) return failed(say(texts::kNoEntryScript, {entry.string()}));
  auto app_data = platform::app_data_root();
  if (!app_data) return failed(say(texts::kNoAppData));
  fs::path migration = *res / "backend/app/desktop_data_migration.py";
  if (!is_file(migration)) return failed(say(texts::kNoMigrationScript, {migration.string()}));

  // A backend left by a shell that was killed must not hold the data or the port any more.
  end_stale_backend(data_folder(*app_data));

  if (auto refused = run_data_migration(interpreter, migration, *app_data)) return failed(std::move(*refused));

  fs::path data_dir = data_folder(*app_data);
  fs::path logs_dir = logs_folder_of(data_dir);
  std::error_code ec;
  // The logs folder lies inside the data folder, so this creates both; existing folders are no
  // error. It must come before the first log line and before start_backend_server, which opens its
  // file there.
  fs::create_directories(logs_dir, ec);
  if (ec) return failed(say(texts::kNoDataDir, {data_dir.string(), platform::system_error_text(ec.value())}));
  append_desktop_log(logs_dir, fill(texts::kStartingBackendLog, {interpreter.string(), entry.string()}));

  BackendLaunch launch{*res, interpreter, entry, data_dir, make_instance_id(), settings.backend_port};
  LaunchedServer server = start_backend_server(launch, logs_dir);
  if (!server.child) return failed(std::move(server.failure));
  // Written before the identity check, so a shell killed during that check still leaves the id for
  // the next end_stale_backend.
  record_backend(data_dir, server.child->pid(), launch.instance_id);
  {
    // The block ends the guard before confirm_identity locks the same mutex, which is not
    // recursive.
    auto guard = app.backend_state().lock();
    if (!guard) return lock_failed();  // the new child's record is dropped here
    guard->slot() = BackendChild{std::move(*server.child), launch.instance_id, data_dir};
  }
  return confirm_identity(app.backend_state(), settings, launch.instance_id, logs_dir);
}

std::string startup_failure_text(const StartupOutcome& outcome, framework::Language language) {
  std::string text = outcome.message.in(language);
  if (outcome.advice) text += outcome.advice->in(language);
  return text;
}

// Polls under the lock and sleeps without it. The id is compared on each round, so a record
// replaced by a newer backend ends this watch instead of being mistaken for the old one.
std::optional<platform::ExitStatus> watch_backend(framework::AppHandle& app, const std::string& instance_id) {
  const ShellSettings& settings = app.settings();
  for (;;) {
    {
      auto guard = app.backend_state().lock();
      if (!guard || !guard->has_value() || (*guard)->instance_id != instance_id) return std::nullopt;
      // Asking reaps the process once it has ended; the record keeps its status, so the exit
      // check lets a close through without asking a backend that is gone.
      auto ended = (*guard)->child.try_wait();
      if (ended && ended->has_value()) {
        append_desktop_log(logs_folder_of((*guard)->data_dir), fill(texts::kBackendEndedLog, {instance_id, (*ended)->text()}));
        return **ended;
      }
    }
    settings.sleep(settings.watch_interval);
  }
}

namespace {

enum class AfterStop { StartAgain, Quit, Leave };

AfterStop ask_after_stop(framework::AppHandle& app, const platform::ExitStatus& status) {
  framework::Language language = app.interface_language();
  Message text = say(texts::kBackendStopped, {status.text()});
  // The answer is the index into the button list: 0 starts again, 1 quits. Any other value becomes
  // Leave, which ends the supervisor without requesting an exit.
  int chosen = app.ask(say(texts::kBackendStoppedTitle).in(language), text.in(language), framework::DialogIcon::Warning,
                       {say(texts::kStartAgain).in(language), say(texts::kQuitApplication).in(language)});
  if (chosen == 0) return AfterStop::StartAgain;
  if (chosen == 1) return AfterStop::Quit;
  return AfterStop::Leave;
}

// Takes the ended backend's record out, as at launch: a close while the new start runs waits
// for it.
bool clear_ended_record(BackendProcess& state, const std::string& instance_id) {
  // While the question was open the lock was free, so the record may have gone or changed. False
  // then stops the restart.
  auto guard = state.lock();
  if (!guard || !guard->has_value() || (*guard)->instance_id != instance_id) return false;
  append_desktop_log(logs_folder_of((*guard)->data_dir), texts::kBackendRestartLog);
  guard->reset();
  return true;
}

}  // namespace

void start_backend(framework::AppHandle& app) {
  for (;;) {
    StartupOutcome outcome = run_backend_startup(app);
    if (outcome.kind == StartupOutcome::Kind::ShuttingDown) return;
    if (outcome.kind == StartupOutcome::Kind::Failed) {
      framework::Language language = app.interface_language();
      app.show_message_dialog(say(texts::kStartFailedTitle).in(language), startup_failure_text(outcome, language),
                              framework::DialogIcon::Error);
      // Set before the request, so the approval is already in place when the exit is handled.
      app.backend_state().exit_approved = true;
      app.request_exit(1);
      return;
    }
    auto ended = watch_backend(app, outcome.instance_id);
    // No status means the record was taken away or replaced, or the lock is broken; there is
    // nothing to ask the user.
    if (!ended) return;
    switch (ask_after_stop(app, *ended)) {
      case AfterStop::StartAgain:
        if (!clear_ended_record(app.backend_state(), outcome.instance_id)) return;
        // Continues the outer loop, which runs the whole startup again with a new instance id.
        continue;
      case AfterStop::Quit:
        // The exit protocol finds the backend ended and lets the exit through.
        app.request_exit(0);
        return;
      case AfterStop::Leave:
        return;
    }
  }
}

}  // namespace corvane::shell
