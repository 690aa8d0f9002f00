#include "corvane/shell/run_shell.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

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

// Stop signals act like closing the window: the exit protocol decides.
void watch_stop_signals(const std::shared_ptr<framework::DesktopApp>& app) {
  std::weak_ptr<framework::DesktopApp> weak = app;
  std::thread([weak] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      if (auto app = weak.lock()) app->request_main_window_close();
    }
  }).detach();
}

[[noreturn]] void restart_self() {
  std::fflush(nullptr);
  ::execv("/proc/self/exe", std::vector<char*>{const_cast<char*>("corvane"), nullptr}.data());
  std::_Exit(1);
}

}  // namespace

int run_shell() {
  set_panic_hook(write_panic_log);
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  StartupGuard guard = take_startup_guard(texts::kMutexPrefix, texts::kEdition);
  if (guard.kind == StartupGuard::Kind::Refuse) {
    platform::show_message_box(texts::kProductName, guard.message, platform::BoxIcon::Warning);
    return 0;
  }
  guard.edition.keep_until_exit();
  guard.runtime.keep_until_exit();

  auto context = build_context_on_large_stack();
  if (!context) fatal("unable to create thread with 8MiB stack");
  if (!*context) {
    std::fprintf(stderr, "%s: %s\n", texts::kContextFailed, context->error().c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }

  auto app = std::make_shared<framework::DesktopApp>(std::move(**context));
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
    try {
      std::thread([handle] { run_thread_body([&] { start_backend(*handle); }); }).detach();
    } catch (const std::system_error&) {
      fatal("failed to spawn thread");
    }
  });
  Status built = app->build();
  if (built) built = app->open_main_window();
  if (!built) {
    platform::show_message_box(texts::kProductName, built.error(), platform::BoxIcon::Error);
    fatal(std::string(texts::kBuildFailed) + ": " + built.error());
  }
  watch_stop_signals(app);

  int code = app->run(handle_run_event);
  if (code == framework::kRestartExitCode) restart_self();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace corvane::shell
