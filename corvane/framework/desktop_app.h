// The application on this platform: the main thread's event loop with held-back exits, the
// one web-view window, the asset origin with the command endpoint, plugin init scripts, the
// single-instance hand-over, and the AppHandle the shell's logic works against.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/context/application_context.h"
#include "corvane/framework/app_handle.h"
#include "corvane/framework/asset_server.h"
#include "corvane/framework/chromium_window.h"
#include "corvane/framework/command_router.h"
#include "corvane/framework/run_event.h"
#include "corvane/framework/single_instance.h"
#include "corvane/shell/backend_state.h"
#include "corvane/shell/shell_settings.h"

namespace corvane::framework {

class DesktopApp : public AppHandle, public std::enable_shared_from_this<DesktopApp> {
 public:
  using RunEventHandler = std::function<void(const std::shared_ptr<AppHandle>&, RunEvent&)>;
  using SetupHook = std::function<void(const std::shared_ptr<AppHandle>&)>;

  explicit DesktopApp(context::ApplicationContext context);

  // Assembly, before build().
  CommandRouter& router() { return router_; }
  void add_init_script(std::string script) { init_scripts_.push_back(std::move(script)); }
  void set_single_instance_callback(SingleInstance::Callback callback) { single_instance_callback_ = std::move(callback); }
  void set_setup_hook(SetupHook hook) { setup_ = std::move(hook); }

  // Starts the asset origin and takes the single-instance name; a second copy hands its
  // arguments over and ends here with exit code 0.
  Status build();
  // Creates the main window on the embedded page; before run().
  Status open_main_window() { return open_window(); }
  // Runs the setup hook, then the event loop on the calling (main) thread until the
  // application ends; gives the exit code.
  int run(RunEventHandler handler);

  void post(std::function<void()> task);
  // One DevTools call on the main window's page, waited for at most `limit`.
  Result<nlohmann::json> call_devtools_method(const std::string& method, const nlohmann::json& params,
                                              std::chrono::milliseconds limit = std::chrono::seconds(5));
  // Raises a close request of the main window (the window's own close, or a stop signal).
  void request_main_window_close();

  const context::ApplicationContext& context() const { return context_; }
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

  // AppHandle
  Result<std::filesystem::path> resource_dir() override;
  void show_message_dialog(const std::string& title, const std::string& text, DialogIcon icon) override;
  void request_exit(int32_t code) override;
  bool main_window_present() override;
  Status destroy_main_window() override;
  Status show_main_window() override;
  Status unminimize_main_window() override;
  Status focus_main_window() override;
  shell::BackendProcess& backend_state() override { return backend_; }
  const shell::ShellSettings& settings() override { return settings_; }

  // Window operations for the plugin commands (run on the main thread).
  Result<ChromiumWindow*> window();

 private:
  Status open_window();
  Status on_main_thread_run(std::function<Status()> work);
  void on_window_lost();
  void dispatch(RunEvent& event);

  context::ApplicationContext context_;
  shell::ShellSettings settings_;
  shell::BackendProcess backend_;
  CommandRouter router_;
  std::vector<std::string> init_scripts_;
  SingleInstance::Callback single_instance_callback_;
  SetupHook setup_;
  RunEventHandler handler_;
  std::unique_ptr<AssetServer> assets_;
  std::unique_ptr<SingleInstance> single_instance_;
  std::unique_ptr<ChromiumWindow> window_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  std::thread::id main_thread_ = std::this_thread::get_id();
  bool exiting_ = false;
  std::atomic<bool> window_lost_{false};
  int exit_code_ = 0;
};

}  // namespace corvane::framework
