/*
 * Decides whether the application may exit and takes the backend down when it does. Run events
 * lead to a check on its own thread, which asks the backend over HTTP and then either shows a
 * refusal or shuts down and exits. A second stop signal takes a forced path that skips the
 * question. Both paths claim `exit_decided`, so one of them carries the exit out, while
 * `exit_check_running` keeps checks from overlapping and `exit_approved` lets the final request
 * through.
 */
#include "corvane/shell/exit_protocol.h"

#include <cstdio>
#include <thread>

#include <nlohmann/json.hpp>

#include "corvane/platform/child_process.h"
#include "corvane/shell/backend_http.h"
#include "corvane/shell/backend_record.h"
#include "corvane/shell/backend_state.h"
#include "corvane/shell/desktop_log.h"
#include "corvane/shell/fatal.h"
#include "corvane/shell/shell_paths.h"
#include "corvane/shell/shell_settings.h"
#include "corvane/shell/shell_texts.h"
#include "corvane/text.h"

namespace corvane::shell {

using framework::RunEvent;

void handle_run_event(const std::shared_ptr<framework::AppHandle>& app, RunEvent& event) {
  switch (event.kind) {
    case RunEvent::Kind::Exit:
      // After an agreed or forced exit the record is already gone and this returns at once; after
      // a restart request this is where the backend is stopped.
      shutdown_backend(app->backend_state(), app->settings());
      return;
    case RunEvent::Kind::ExitRequested:
      if (!event.code) {
        event.prevent();
        return;
      }
      // A restart passes without a check. An approved exit must pass too, or the request made at
      // the end of the exit paths would be held back again.
      if (*event.code == framework::kRestartExitCode || app->backend_state().exit_approved) return;
      event.prevent();
      request_exit_check(app, *event.code);
      return;
    case RunEvent::Kind::WindowCloseRequested:
      if (event.label != "main") return;
      event.prevent();
      request_exit_check(app, 0);
      return;
    case RunEvent::Kind::StopSignal:
      // The first counts as closing the window; one while that close is still pending forces it.
      if (app->backend_state().exit_approved) return;
      if (app->backend_state().exit_check_running) force_exit(app);
      else request_exit_check(app, 0);
      return;
    case RunEvent::Kind::Other:
      return;
  }
}

void request_exit_check(const std::shared_ptr<framework::AppHandle>& app, int32_t code) {
  // The exchange tests and sets in one step, so two events cannot both start a check. A refusal
  // clears the flag later; an allowed exit leaves it set.
  if (app->backend_state().exit_check_running.exchange(true)) return;
  if (!app->spawn_thread([app, code] { run_thread_body([&] { check_prepare_exit(*app, code); }); }))
    fatal("failed to spawn thread");
}

void force_exit(const std::shared_ptr<framework::AppHandle>& app) {
  // Whoever sets this first, here or in check_prepare_exit, owns the exit; the other backs out.
  if (app->backend_state().exit_decided.exchange(true)) return;
  auto body = [app] {
    BackendProcess& state = app->backend_state();
    // The guard lives only as long as this if statement, so the lock is free again when
    // shutdown_backend takes it.
    if (auto guard = state.lock(); guard && guard->has_value())
      append_desktop_log(logs_folder_of((*guard)->data_dir), texts::kForcedExitLog);
    app->dismiss_dialogs();  // a refusal shown meanwhile goes
    if (app->main_window_present()) (void)app->destroy_main_window();
    shutdown_backend(state, app->settings());
    state.exit_approved = true;
    app->request_exit(0);
  };
  if (!app->spawn_thread([body] { run_thread_body(body); })) fatal("failed to spawn thread");
}

namespace {

ExitDecision refuse() { return {false, say(texts::kDefaultRefusal)}; }
ExitDecision refuse(std::string backend_message) { return {false, verbatim(std::move(backend_message))}; }

bool has_non_white_space(std::string_view text) { return !trim(text).empty(); }

}  // namespace

// Refuses unless every check passes: a complete head, status 200, a JSON object, the matching
// instance id and a boolean `allowed`. An unclear answer therefore keeps the application open.
ExitDecision decide_from_prepare_exit_answer(const std::optional<std::string>& answer, std::string_view instance_id) {
  if (!answer) return refuse();
  size_t split = answer->find("\r\n\r\n");
  if (split == std::string::npos) return refuse();
  std::string_view head(answer->data(), split);
  std::string_view body(answer->data() + split + 4, answer->size() - split - 4);

  // The second white-space separated word of the head is the status code.
  size_t word_start = head.find_first_not_of(" \t\r\n");
  size_t word_end = word_start == std::string_view::npos ? word_start : head.find_first_of(" \t\r\n", word_start);
  size_t status_start = word_end == std::string_view::npos ? word_end : head.find_first_not_of(" \t\r\n", word_end);
  if (status_start == std::string_view::npos) return refuse();
  // For "HTTP/1.1 200 OK" the status starts at 9 and the next blank is at 12, giving three
  // characters. With no blank after it, the length becomes huge and substr stops at the end of the
  // head.
  std::string_view status = head.substr(status_start, head.find_first_of(" \t\r\n", status_start) - status_start);
  if (status != "200") return refuse();

  // With exceptions turned off, a syntax error yields a discarded value, which the next line
  // refuses.
  nlohmann::json json = nlohmann::json::parse(body, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return refuse();
  auto id = json.find("instance_id");
  if (id == json.end() || !id->is_string() || id->get_ref<const std::string&>() != instance_id) return refuse();
  auto allowed = json.find("allowed");
  if (allowed == json.end() || !allowed->is_boolean()) return refuse();
  if (allowed->get<bool>()) return {true, {}};
  auto message = json.find("message");
  // Trimming is only for this test; a message with visible text is passed on with its spaces.
  if (message != json.end() && message->is_string() && has_non_white_space(message->get_ref<const std::string&>()))
    return refuse(message->get<std::string>());
  return refuse();
}

ExitDecision evaluate_exit(BackendProcess& state, const ShellSettings& settings, framework::Language language) {
  std::string instance_id;
  {
    // The lock covers only the look at the child and the copy of its id, so it is not held while
    // the request waits for an answer.
    auto guard = state.lock();
    if (!guard) return refuse();
    if (!guard->has_value()) return {false, say(texts::kStillStarting)};
    // The outer result says whether the query worked, the inner one whether the child has ended. A
    // failed query falls through to asking the backend.
    auto ended = (*guard)->child.try_wait();
    if (ended && ended->has_value()) return {true, {}};
    instance_id = (*guard)->instance_id;
  }
  auto answer = backend_http_request("POST", fill("/api/app/prepare-exit?instance_id={}", {instance_id}), 15,
                                     settings.backend_port, language == framework::Language::English ? "en" : "");
  return decide_from_prepare_exit_answer(answer, instance_id);
}

void check_prepare_exit(framework::AppHandle& app, int32_t code) {
  BackendProcess& state = app.backend_state();
  framework::Language language = app.interface_language();
  ExitDecision decision = evaluate_exit(state, app.settings(), language);
  if (state.exit_decided) return;  // forced while the backend was asked
  if (decision.allowed) {
    // A forced exit can still slip in after the check above, so the claim itself has to be atomic.
    if (state.exit_decided.exchange(true)) return;  // a forced exit is already under way
    if (app.main_window_present()) (void)app.destroy_main_window();
    shutdown_backend(state, app.settings());
    // Set before request_exit, so that handle_run_event lets the resulting request through.
    state.exit_approved = true;
    app.request_exit(code);
    return;
  }
  app.show_message_dialog(say(texts::kCannotCloseTitle).in(language), decision.refusal.in(language),
                          framework::DialogIcon::Warning);
  if (state.exit_decided) return;  // forced meanwhile: the refusal no longer counts
  // Cleared only after the dialog call, so a stop signal that arrives before then forces the exit
  // instead of starting another check.
  state.exit_check_running = false;
}

// The reason is inserted unescaped, so its text must not contain quotes or backslashes.
std::string recovery_marker_contents() {
  return std::string("{\"reason\":\"") + texts::kRecoveryReason + "\"}\n";
}

namespace {

void write_recovery_marker(const std::filesystem::path& data_dir) {
  std::FILE* file = std::fopen((data_dir / kRecoveryMarker).c_str(), "we");
  if (!file) return;
  std::string contents = recovery_marker_contents();
  std::fwrite(contents.data(), 1, contents.size(), file);
  std::fclose(file);
}

bool has_ended(BackendChild& record) {
  auto ended = record.child.try_wait();
  return ended && ended->has_value();
}

}  // namespace

void shutdown_backend(BackendProcess& state, const ShellSettings& settings) {
  std::optional<BackendChild> record;
  {
    auto guard = state.lock();
    if (!guard) return;
    // Taking the record out under the lock makes a later call find nothing, and leaves the lock
    // free during the waits below.
    record = std::move(guard->slot());
    guard->reset();
  }
  if (!record) return;
  if (has_ended(*record)) {
    forget_backend(record->data_dir);
    return;
  }

  // The answer is only logged; what counts is whether the child ends.
  auto answer = backend_http_request("POST", "/api/app/shutdown", 2, settings.backend_port);
  append_desktop_log(logs_folder_of(record->data_dir),
                     fill(texts::kShutdownLog, {record->instance_id, answer ? answer_summary(*answer) : std::string("unavailable")}));
  // Each round checks and then sleeps: 180 rounds of 100 ms allow about 18 seconds before force is
  // used.
  for (int wait = 0; wait < settings.shutdown_waits; ++wait) {
    if (has_ended(*record)) {
      forget_backend(record->data_dir);
      return;
    }
    settings.sleep(settings.poll_interval);
  }
  // Written before the kill, so the marker does not depend on the steps below finishing.
  write_recovery_marker(record->data_dir);
  platform::kill_process_tree(record->child.pid());
  (void)record->child.terminate();
  (void)record->child.wait();
  // Processes the backend moved out of its group still carry its instance id.
  end_backend_processes(record->instance_id, std::chrono::seconds(2));
  forget_backend(record->data_dir);
}

}  // namespace corvane::shell
