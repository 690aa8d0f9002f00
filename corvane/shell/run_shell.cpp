#include "corvane/shell/run_shell.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "corvane/commands/install_locale.h"
#include "corvane/context/application_context.h"
#include "corvane/framework/desktop_app.h"
#include "corvane/framework/plugins.h"
#include "corvane/platform/app_paths.h"
#include "corvane/platform/message_box.h"
#include "corvane/shell/backend_supervisor.h"
#include "corvane/shell/exit_protocol.h"
#include "corvane/shell/fatal.h"
#include "corvane/shell/panic_log.h"
#include "corvane/shell/shell_commands.h"
#include "corvane/shell/shell_texts.h"
#include "corvane/shell/startup_guard.h"
#include "corvane/updater/updater_plugin.h"

namespace corvane::shell {

namespace {

// How long a second copy keeps trying to reach the running one (which may still be starting,
// or ending) before it gives up.
constexpr auto kHandOverPatience = std::chrono::seconds(20);

// Builds the application context on a thread with an 8 MiB stack and waits for it.
std::optional<Result<context::ApplicationContext>> build_context_on_large_stack() {
  struct Job {
    std::optional<Result<context::ApplicationContext>> result;
  } job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 0x800000);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    static_cast<Job*>(arg)->result = context::generated_context();
    return nullptr;
  };
  int rc = pthread_create(&thread, &attributes, body, &job);
  pthread_attr_destroy(&attributes);
  if (rc != 0) return std::nullopt;
  pthread_join(thread, nullptr);
  return job.result;
}

[[noreturn]] void restart_self() {
  std::fflush(nullptr);
  ::execv("/proc/self/exe", std::vector<char*>{const_cast<char*>("corvane"), nullptr}.data());
  std::_Exit(1);
}

}  // namespace

int run_shell() {
  set_panic_hook(write_panic_log);
  ::signal(SIGPIPE, SIG_IGN);
  // Message boxes and the window need the toolkit; without a display boxes go to standard error.
  platform::start_toolkit();

  StartupGuard guard = take_startup_guard(texts::kMutexPrefix, texts::kEdition);
  if (guard.kind == StartupGuard::Kind::Refuse) {
    platform::show_message_box(texts::kProductName, guard.message, platform::BoxIcon::Warning);
    return 0;
  }

  auto context = build_context_on_large_stack();
  if (!context) fatal("unable to create thread with 8MiB stack");
  if (!*context) {
    std::fprintf(stderr, "%s: %s\n", texts::kContextFailed, context->error().text.c_str());
    std::fflush(stderr);
    return 101;
  }

  // The same edition runs: hand over to it and end quietly. Should it end meanwhile, this copy
  // takes its place.
  auto hand_over_until = std::chrono::steady_clock::now() + kHandOverPatience;
  while (guard.kind == StartupGuard::Kind::HandOver) {
    if (framework::SingleInstance::hand_over((*context)->identifier, std::chrono::milliseconds(250))) return 0;
    if (std::chrono::steady_clock::now() >= hand_over_until) {
      std::fprintf(stderr, "%s: the running copy did not answer; not starting a second one\n", texts::kProductName);
      return 1;
    }
    guard = take_startup_guard(texts::kMutexPrefix, texts::kEdition);
    if (guard.kind == StartupGuard::Kind::Refuse) {
      platform::show_message_box(texts::kProductName, guard.message, platform::BoxIcon::Warning);
      return 0;
    }
  }
  guard.edition.keep_until_exit();
  guard.runtime.keep_until_exit();

  if (!platform::start_toolkit()) {
    platform::show_message_box(texts::kProductName, "no display is available for the application window",
                               platform::BoxIcon::Error);
    fatal(texts::kBuildFailed);
  }
  auto app = framework::DesktopApp::create(std::move(**context));
  std::weak_ptr<framework::DesktopApp> weak = app;
  app->set_single_instance_callback([weak](std::vector<std::string>, std::string) {
    auto self = weak.lock();
    if (!self || !self->main_window_present()) return;
    (void)self->show_main_window();
    (void)self->unminimize_main_window();
    (void)self->focus_main_window();
  });
  if (auto script = commands::install_locale_script(platform::app_data_root())) app->add_init_script(*script);
  framework::register_plugin_commands(*app);
  updater::register_updater_commands(*app);
  register_shell_commands(*app);
  app->set_setup_hook([](const std::shared_ptr<framework::AppHandle>& handle) {
    if (!handle->spawn_thread([handle] { run_thread_body([&] { start_backend(*handle); }); }))
      fatal("failed to spawn thread");
  });
  Status built = app->build();
  if (built) built = app->open_main_window();
  if (!built) {
    platform::show_message_box(texts::kProductName, built.error().text, platform::BoxIcon::Error);
    fatal(std::string(texts::kBuildFailed) + ": " + built.error().text);
  }

  bool clean = true;
  int code = app->run(handle_run_event, clean);
  app.reset();
  if (code == framework::kRestartExitCode) restart_self();
  if (!clean) {
    // A thread of the application is still busy (a download, say) and would run into the
    // program's own end: leave without running the static destructors under it.
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}

}  // namespace corvane::shell
