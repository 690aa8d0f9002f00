#include "corvane/framework/desktop_app.h"

#include <future>

#include "corvane/framework/devtools_call.h"
#include "corvane/framework/ipc_script.h"
#include "corvane/framework/window_settings_script.h"
#include "corvane/platform/app_paths.h"
#include "corvane/platform/message_box.h"
#include "corvane/platform/user_runtime_dir.h"
#include "corvane/shell/shell_paths.h"
#include "corvane/text.h"

namespace corvane::framework {

using nlohmann::json;

namespace {

// Runs `work` on the main thread and waits for its outcome.
template <class T>
Result<T> on_main(DesktopApp& app, std::function<Result<T>()> work) {
  if (app.on_main_thread()) return work();
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  app.post([promise, work] { promise->set_value(work()); });
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return error("the main thread did not answer");
  return future.get();
}

}  // namespace

Status DesktopApp::on_main_thread_run(std::function<Status()> work) { return on_main<Done>(*this, std::move(work)); }

DesktopApp::DesktopApp(context::ApplicationContext context)
    : context_(std::move(context)), router_(context_.permissions) {}

Status DesktopApp::build() {
  auto claimed = SingleInstance::claim_or_hand_over(context_.identifier, single_instance_callback_);
  if (!claimed) return Error{claimed.error()};
  single_instance_ = std::move(*claimed);
  if (!single_instance_) {
    std::fflush(nullptr);
    std::_Exit(0);  // handed over to the running copy
  }
  auto assets = AssetServer::start(router_);
  if (!assets) return Error{assets.error()};
  assets_ = std::move(*assets);
  return done();
}

void DesktopApp::post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  wake_.notify_one();
}

void DesktopApp::dispatch(RunEvent& event) {
  if (handler_) handler_(shared_from_this(), event);
}

Status DesktopApp::open_window() {
  // The web view's storage (the interface's preferences) lives with the user's data.
  auto app_data = platform::app_data_root();
  std::filesystem::path profile;
  if (app_data) {
    profile = shell::data_folder(*app_data) / "webview";
  } else {
    auto runtime = platform::user_runtime_dir();
    if (!runtime) return Error{runtime.error()};
    profile = *runtime / "webview";
  }
  std::error_code ec;
  std::filesystem::create_directories(profile, ec);
  auto launch = default_browser_launch(profile.string(), context_.window.width, context_.window.height);
  if (!launch) return Error{launch.error()};
  std::vector<std::string> scripts = {ipc_init_script(assets_->origin(), assets_->secret(), context_.window.label)};
  if (auto settings = window_settings_script(context_.window)) scripts.push_back(*settings);
  scripts.insert(scripts.end(), init_scripts_.begin(), init_scripts_.end());
  std::weak_ptr<DesktopApp> weak = weak_from_this();
  auto window = ChromiumWindow::open(*launch, assets_->origin() + "/" + context_.window.url, scripts, [weak] {
    if (auto self = weak.lock()) self->post([self] { self->on_window_lost(); });
  });
  if (!window) return Error{window.error()};
  window_ = std::move(*window);
  return done();
}

void DesktopApp::on_window_lost() {
  if (exiting_ || !window_) return;
  // The window went away on its own (closed through the desktop, or the browser ended). That
  // is a close request like any other; when it is refused the window comes back with the
  // refusal (see show_message_dialog).
  window_.reset();
  window_lost_ = true;
  request_main_window_close();
}

void DesktopApp::request_main_window_close() {
  post([this] {
    RunEvent event;
    event.kind = RunEvent::Kind::WindowCloseRequested;
    event.label = context_.window.label;
    dispatch(event);
    if (!event.prevented) {
      if (window_) window_->destroy();
      window_.reset();
      RunEvent no_window;
      no_window.kind = RunEvent::Kind::ExitRequested;
      dispatch(no_window);
      if (!no_window.prevented) {
        exiting_ = true;
        exit_code_ = 0;
      }
    }
  });
}

int DesktopApp::run(RunEventHandler handler) {
  handler_ = std::move(handler);
  main_thread_ = std::this_thread::get_id();
  if (setup_) setup_(shared_from_this());
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (exiting_) break;
      wake_.wait(lock, [&] { return !tasks_.empty(); });
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  RunEvent final_event;
  final_event.kind = RunEvent::Kind::Exit;
  dispatch(final_event);
  if (window_) window_->destroy();
  window_.reset();
  return exit_code_;
}

void DesktopApp::request_exit(int32_t code) {
  post([this, code] {
    RunEvent event;
    event.kind = RunEvent::Kind::ExitRequested;
    event.code = code;
    dispatch(event);
    if (!event.prevented) {
      exiting_ = true;
      exit_code_ = code;
    }
  });
}

Result<json> DesktopApp::call_devtools_method(const std::string& method, const json& params,
                                              std::chrono::milliseconds limit) {
  MainThreadPost post = [this](std::function<void()> task) -> Status {
    this->post(std::move(task));
    return done();
  };
  DevToolsStart start = [this](const std::string& m, const std::string& p, std::function<void(Result<std::string>)> reply) {
    if (!window_) return reply(error("The window handle is invalid."));
    window_->devtools_send(m, p, std::move(reply));
  };
  return framework::call_devtools_method(post, start, method, params, limit);
}

Result<std::filesystem::path> DesktopApp::resource_dir() { return platform::resource_dir(); }

void DesktopApp::show_message_dialog(const std::string& title, const std::string& text, DialogIcon icon) {
  if (window_lost_.exchange(false)) {
    (void)on_main_thread_run([this]() -> Status {
      if (exiting_ || window_) return done();
      auto reopened = open_window();
      if (!reopened) platform::show_message_box(context_.product_name, reopened.error(), platform::BoxIcon::Error);
      return done();
    });
  }
  platform::BoxIcon box = icon == DialogIcon::Error ? platform::BoxIcon::Error
                          : icon == DialogIcon::Warning ? platform::BoxIcon::Warning
                                                        : platform::BoxIcon::Info;
  platform::show_message_box(title, text, box);
}

Result<ChromiumWindow*> DesktopApp::window() {
  if (!window_) return error("window not found");
  return window_.get();
}


bool DesktopApp::main_window_present() {
  auto present = on_main<bool>(*this, [this]() -> Result<bool> { return window_ != nullptr; });
  return present && *present;
}

Status DesktopApp::destroy_main_window() {
  return on_main<Done>(*this, [this]() -> Status {
    if (!window_) return error("window not found");
    window_->destroy();
    window_.reset();
    return done();
  });
}

Status DesktopApp::show_main_window() {
  return on_main<Done>(*this, [this]() -> Status { return window_ ? window_->show() : error("window not found"); });
}

Status DesktopApp::unminimize_main_window() {
  return on_main<Done>(*this, [this]() -> Status { return window_ ? window_->unminimize() : error("window not found"); });
}

Status DesktopApp::focus_main_window() {
  return on_main<Done>(*this, [this]() -> Status { return window_ ? window_->focus() : error("window not found"); });
}

}  // namespace corvane::framework
