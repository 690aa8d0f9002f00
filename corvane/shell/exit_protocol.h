// The exit protocol: every close of the main window and every exit request is held back until
// the backend agrees (asked on a thread of its own); an agreed exit and the final exit shut the
// backend down in order, and a backend that does not end in time is killed with its process
// tree, leaving a recovery marker behind.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corvane/framework/app_handle.h"
#include "corvane/framework/run_event.h"
#include "corvane/shell/message.h"

namespace corvane::shell {

class BackendProcess;
struct ShellSettings;

// Runs on the main thread for every run event.
void handle_run_event(const std::shared_ptr<framework::AppHandle>& app, framework::RunEvent& event);

// Starts the exit check unless one is running.
void request_exit_check(const std::shared_ptr<framework::AppHandle>& app, int32_t code);

// A stop signal while a close is pending (its check still asking, or its refusal shown): the
// exit goes ahead as an allowed one would, the backend's shutdown with its forced end after the
// waits and its marker included. Once only.
void force_exit(const std::shared_ptr<framework::AppHandle>& app);

struct ExitDecision {
  bool allowed = false;
  Message refusal;  // the text shown when not allowed
};

// Reads the backend's answer to prepare-exit for `instance_id`.
ExitDecision decide_from_prepare_exit_answer(const std::optional<std::string>& answer, std::string_view instance_id);

// The decision without acting on it; the backend answers a refusal in `language`.
ExitDecision evaluate_exit(BackendProcess& state, const ShellSettings& settings,
                           framework::Language language = framework::Language::Unknown);

// Thread body of the exit check: decides, then allows (destroy the window, shut down, approve,
// exit with `code`) or refuses (dialog, clear the running flag).
void check_prepare_exit(framework::AppHandle& app, int32_t code);

void shutdown_backend(BackendProcess& state, const ShellSettings& settings);

// The 80-byte marker written after a forced termination.
std::string recovery_marker_contents();

}  // namespace corvane::shell
