// The web-view window on this platform: the system's Chromium in app mode, driven over its
// DevTools pipe. Our init scripts are registered before the first page loads, and the
// page-session DevTools calls the shell makes go to the window's page.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/framework/devtools_pipe.h"
#include "corvane/platform/child_process.h"
#include "corvane/result.h"

namespace corvane::framework {

struct BrowserLaunch {
  std::string program;                  // the browser executable
  std::vector<std::string> extra_args;  // CORVANE_BROWSER_ARGS, split at spaces
  std::string profile_dir;              // the web view's storage
  int width = 1440;
  int height = 900;
};

// The browser found on PATH (or named by CORVANE_BROWSER) and its extra arguments.
Result<BrowserLaunch> default_browser_launch(const std::string& profile_dir, int width, int height);

class ChromiumWindow {
 public:
  // `on_lost` runs once when the window or the browser goes away without destroy().
  static Result<std::unique_ptr<ChromiumWindow>> open(const BrowserLaunch& launch, const std::string& url,
                                                      const std::vector<std::string>& init_scripts,
                                                      std::function<void()> on_lost);
  ~ChromiumWindow();

  // One DevTools protocol call on the page; the protocol's error object comes back as an
  // object with a member "error", like the web view's own completion does.
  // `done` runs on the pipe's reader thread with the reply's JSON text or an error text.
  void devtools_send(const std::string& method, const std::string& params_json,
                     std::function<void(Result<std::string>)> done);

  Status minimize();
  Status toggle_maximize();
  Result<bool> is_maximized();
  Status show();
  Status unminimize();
  Status focus();
  // Closes the window and ends the browser without reporting it as lost.
  void destroy();

 private:
  ChromiumWindow() = default;
  Result<nlohmann::json> browser_call(const std::string& method, const nlohmann::json& params);
  Result<int64_t> window_id();
  Status set_state(const std::string& state);

  platform::ChildProcess browser_;
  std::unique_ptr<DevToolsPipe> pipe_;
  std::string target_id_;
  std::string session_;
  std::function<void()> on_lost_;
  std::atomic<bool> lost_reported_{false};
  std::atomic<bool> destroying_{false};
  void report_lost();
};

}  // namespace corvane::framework
