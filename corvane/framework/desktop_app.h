// The application on the desktop: the toolkit's event loop on the main thread with held-back
// close and exit requests, the window "main" with its web view on our page origin, the IPC
// handler and the threads the commands run on, dialogs, file drops, the single-instance
// listener, and the AppHandle the shell's logic works against. It ends in order: the final
// exit event, then the window, the dialogs, the listener and every thread it started.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "corvane/context/application_context.h"
#include "corvane/framework/app_handle.h"
#include "corvane/framework/command_router.h"
#include "corvane/framework/dialogs.h"
#include "corvane/framework/file_drop.h"
#include "corvane/framework/main_thread.h"
#include "corvane/framework/main_window.h"
#include "corvane/framework/run_event.h"
#include "corvane/framework/single_instance.h"
#include "corvane/platform/thread_set.h"
#include "corvane/framework/worker_pool.h"
#include "corvane/shell/backend_state.h"
#include "corvane/shell/shell_settings.h"

namespace corvane::framework {

class DesktopApp : public AppHandle, public std::enable_shared_from_this<DesktopApp> {
 public:
  using RunEventHandler = std::function<void(const std::shared_ptr<AppHandle>&, RunEvent&)>;
  using SetupHook = std::function<void(const std::shared_ptr<AppHandle>&)>;

  // On the main thread, after the toolkit has started.
  static std::shared_ptr<DesktopApp> create(context::ApplicationContext context);
  ~DesktopApp() override;

  // Assembly, before build().
  CommandRouter& router() { return router_; }
  void add_init_script(std::string script) { init_scripts_.push_back(std::move(script)); }
  void set_single_instance_callback(SingleInstance::Callback callback) { single_instance_callback_ = std::move(callback); }
  void set_setup_hook(SetupHook hook) { setup_ = std::move(hook); }

  // Takes the single-instance listener and prepares the web view's context (storage, the page
  // origin). A later copy hands over before this (see SingleInstance::hand_over).
  Status build();
  // Creates the main window on the embedded page.
  Status open_main_window();
  // Runs the setup hook, then the event loop until the application ends, then the final exit
  // event and the teardown. Gives the exit code. `clean` is false when a thread of the
  // application was still running after the teardown's wait.
  int run(RunEventHandler handler, bool& clean);

  Status post(std::function<void()> task) { return main_->post(std::move(task)); }
  // One DevTools protocol call on the main window's page, waited for at most `limit`. Never on
  // the main thread.
  Result<nlohmann::json> call_devtools_method(const std::string& method, const nlohmann::json& params,
                                              std::chrono::milliseconds limit = std::chrono::seconds(5));
  // A close request of the main window (its close button).
  void request_main_window_close();

  const context::ApplicationContext& context() const { return context_; }
  bool on_main_thread() const { return main_->is_current(); }
  Dialogs& dialogs() { return *dialogs_; }
  // The main window, on the main thread; nullptr when there is none.
  MainWindow* window() { return window_.get(); }

  // AppHandle
  Result<std::filesystem::path> resource_dir() override;
  void show_message_dialog(const std::string& title, const std::string& text, DialogIcon icon) override;
  int ask(const std::string& title, const std::string& text, DialogIcon icon,
          const std::vector<std::string>& buttons) override;
  void dismiss_dialogs() override;
  Language interface_language() override;
  void request_exit(int32_t code) override;
  bool main_window_present() override;
  Status destroy_main_window() override;
  Status show_main_window() override;
  Status unminimize_main_window() override;
  Status focus_main_window() override;
  shell::BackendProcess& backend_state() override { return backend_; }
  const shell::ShellSettings& settings() override { return settings_; }
  Status spawn_thread(std::function<void()> body) override;

 private:
  explicit DesktopApp(context::ApplicationContext context);
  void dispatch(RunEvent& event);
  void quit(int code);
  void remove_window();
  void handle_ipc(std::string text, WebKitScriptMessageReply* reply);
  void deliver_channel_message(int64_t channel, const nlohmann::json& message);
  Status on_main(std::function<Status(DesktopApp&)> work);
  bool teardown();

  context::ApplicationContext context_;
  shell::ShellSettings settings_;
  shell::BackendProcess backend_;
  CommandRouter router_;
  std::vector<std::string> init_scripts_;
  SingleInstance::Callback single_instance_callback_;
  SetupHook setup_;
  RunEventHandler handler_;
  std::string secret_;

  std::shared_ptr<MainThread> main_;
  std::shared_ptr<WorkerPool> dispatcher_;
  std::shared_ptr<WorkerPool> blocking_;
  std::shared_ptr<WorkerPool> assets_;
  platform::ThreadSet threads_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<SingleInstance> single_instance_;
  WebKitWebContext* web_context_ = nullptr;
  JSCContext* reply_context_ = nullptr;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<FileDrop> drop_;
  GMainLoop* loop_ = nullptr;
  std::vector<guint> signal_sources_;
  int exit_code_ = 0;
  bool ended_ = false;
};

}  // namespace corvane::framework
