/*
 * Finds a Chromium browser, starts it as an app window and drives it with DevTools messages over a
 * pair of pipes. open() spawns the browser, finds its page target, attaches a session to it,
 * registers the init scripts and only then loads the real address. After that, window calls go to
 * the browser through browser_call(), while page calls carry the session id. Losing the page or
 * the pipe is reported once through report_lost(), unless destroy() has begun.
 */
#include "corvane/framework/chromium_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "corvane/platform/fd_io.h"
#include "corvane/platform/system_error.h"

namespace corvane::framework {

using nlohmann::json;

Result<BrowserLaunch> default_browser_launch(const std::string& profile_dir, int width, int height) {
  BrowserLaunch launch;
  launch.profile_dir = profile_dir;
  launch.width = width;
  launch.height = height;
  // A browser named by the variable wins and is not checked here, so a wrong name shows up when
  // open() spawns it. An empty value counts as unset.
  if (const char* named = std::getenv("CORVANE_BROWSER"); named && *named) {
    launch.program = named;
  } else {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin");
    std::string dir;
    // The folder order comes before the name order: with PATH /a:/b, /a/google-chrome is taken
    // even if /b/chromium exists.
    while (launch.program.empty() && std::getline(dirs, dir, ':')) {
      for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
          launch.program = candidate;
          break;
        }
      }
    }
  }
  if (launch.program.empty()) return error("no Chromium browser found for the application window");
  // Words are split at white space with no quoting, so an argument that contains a space cannot be
  // passed this way.
  if (const char* extra = std::getenv("CORVANE_BROWSER_ARGS")) {
    std::stringstream words(extra);
    std::string word;
    while (words >> word) launch.extra_args.push_back(word);
  }
  return launch;
}

// Every failure after the window object exists returns through its destructor, which calls
// destroy() and ends the browser that was started.
Result<std::unique_ptr<ChromiumWindow>> ChromiumWindow::open(const BrowserLaunch& launch, const std::string& url,
                                                             const std::vector<std::string>& init_scripts,
                                                             std::function<void()> on_lost) {
  platform::PipeFds to_browser, from_browser;
  if (!platform::open_pipe(to_browser) || !platform::open_pipe(from_browser))
    return error(platform::last_system_error_text());

  platform::SpawnSpec spec;
  spec.program = launch.program;
  // The window starts on about:blank, so the real page cannot load before the init scripts are
  // registered.
  spec.args = {"--remote-debugging-pipe",
               "--user-data-dir=" + launch.profile_dir,
               "--no-first-run",
               "--no-default-browser-check",
               "--window-size=" + std::to_string(launch.width) + "," + std::to_string(launch.height),
               "--app=about:blank"};
  if (::getuid() == 0) spec.args.push_back("--no-sandbox");  // the browser refuses to run as root otherwise
  // The user's arguments come last, after the fixed ones.
  spec.args.insert(spec.args.end(), launch.extra_args.begin(), launch.extra_args.end());
  // With --remote-debugging-pipe Chromium reads commands from descriptor 3 and writes answers to
  // 4. This process then closes its copies of those two ends; while it held the write end open, it
  // would not see end of file when the browser exits.
  spec.inherit_fds = {{to_browser.read, 3}, {from_browser.write, 4}};
  auto browser = platform::spawn(spec);
  ::close(to_browser.read);
  ::close(from_browser.write);
  if (!browser) {
    ::close(to_browser.write);
    ::close(from_browser.read);
    return error("failed to start the browser: " + browser.error());
  }

  std::unique_ptr<ChromiumWindow> window(new ChromiumWindow());
  window->browser_ = std::move(*browser);
  window->on_lost_ = std::move(on_lost);
  ChromiumWindow* self = window.get();
  // The first callback watches for the end of our own target and ignores other pages; the second
  // reports the loss of the pipe itself.
  window->pipe_ = std::make_unique<DevToolsPipe>(
      to_browser.write, from_browser.read,
      [self](const std::string& method, const json& params, const std::string&) {
        if ((method == "Target.targetDestroyed" && params.value("targetId", "") == self->target_id_) ||
            (method == "Target.detachedFromTarget" && params.value("targetId", "") == self->target_id_)) {
          self->report_lost();
        }
      },
      [self] { self->report_lost(); });

  // The first page target is the app window.
  for (int attempt = 0; attempt < 100 && window->target_id_.empty(); ++attempt) {
    // The page may not exist yet right after the start. Up to 100 rounds with a 50 ms pause allow
    // about 5 seconds, plus the time of the calls.
    auto targets = window->browser_call("Target.getTargets", json::object());
    if (!targets) return Error{targets.error()};
    for (const auto& info : (*targets)["targetInfos"]) {
      if (info.value("type", "") == "page") {
        window->target_id_ = info.value("targetId", "");
        break;
      }
    }
    if (window->target_id_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (window->target_id_.empty()) return error("the browser opened no window");
  (void)window->browser_call("Target.setDiscoverTargets", {{"discover", true}});
  // A flattened session shares the browser's pipe: page messages travel on it with the session id
  // returned here.
  auto attached = window->browser_call("Target.attachToTarget", {{"targetId", window->target_id_}, {"flatten", true}});
  if (!attached) return Error{attached.error()};
  window->session_ = (*attached).value("sessionId", "");

  // Like browser_call(), but addressed to the page's session, which the Page methods need.
  auto page_call = [&](const std::string& method, const json& params) -> Status {
    auto reply = window->pipe_->call(method, params, window->session_);
    if (!reply || !reply->ok) return error(method + " failed");
    return done();
  };
  if (auto s = page_call("Page.enable", json::object()); !s) return Error{s.error()};
  // Registered scripts run in each new document before its own scripts. They must all be in place
  // before Page.navigate, or the first page would load without them.
  for (const std::string& source : init_scripts) {
    if (auto s = page_call("Page.addScriptToEvaluateOnNewDocument", {{"source", source}}); !s) return Error{s.error()};
  }
  if (auto s = page_call("Page.navigate", {{"url", url}}); !s) return Error{s.error()};
  return window;
}

ChromiumWindow::~ChromiumWindow() { destroy(); }

// exchange returns the old value, so when the target's end and the pipe's end are both seen, just
// the first one calls on_lost_.
void ChromiumWindow::report_lost() {
  if (destroying_ || lost_reported_.exchange(true)) return;
  if (on_lost_) on_lost_();
}

// Sends no session id, so the browser itself answers. An empty reply means the time ran out; a
// reply that is not ok carries the protocol's error, which goes into the text.
Result<json> ChromiumWindow::browser_call(const std::string& method, const json& params) {
  auto reply = pipe_->call(method, params);
  if (!reply) return error(method + " timed out");
  if (!reply->ok) return error(method + " failed: " + reply->body.dump());
  return reply->body;
}

// When params_json does not parse, done runs at once on the caller's thread and nothing is sent.
// Otherwise it runs when the reply comes or the wait for it is given up.
void ChromiumWindow::devtools_send(const std::string& method, const std::string& params_json,
                                   std::function<void(Result<std::string>)> done) {
  json params = json::parse(params_json, nullptr, false);
  if (params.is_discarded()) return done(error("The parameter is incorrect."));
  pipe_->send(method, params, session_, [done](std::optional<DevToolsPipe::Reply> reply) {
    if (!reply) return done(error("The operation was aborted."));
    // A protocol error counts as a delivered result, {"error": ...}; only a missing reply becomes
    // an error of the Result.
    json body = reply->ok ? reply->body : json{{"error", reply->body}};
    done(body.dump(-1, ' ', false, json::error_handler_t::replace));
  });
}

// Window bounds are set by window id, not target id, so the callers look the id up for each
// operation.
Result<int64_t> ChromiumWindow::window_id() {
  auto found = browser_call("Browser.getWindowForTarget", {{"targetId", target_id_}});
  if (!found) return Error{found.error()};
  return (*found).value("windowId", int64_t{0});
}

Status ChromiumWindow::set_state(const std::string& state) {
  auto id = window_id();
  if (!id) return Error{id.error()};
  auto set = browser_call("Browser.setWindowBounds", {{"windowId", *id}, {"bounds", {{"windowState", state}}}});
  if (!set) return Error{set.error()};
  return done();
}

Status ChromiumWindow::minimize() { return set_state("minimized"); }

Result<bool> ChromiumWindow::is_maximized() {
  auto id = window_id();
  if (!id) return Error{id.error()};
  auto bounds = browser_call("Browser.getWindowBounds", {{"windowId", *id}});
  if (!bounds) return Error{bounds.error()};
  // A reply without windowState reads as not maximized.
  return (*bounds)["bounds"].value("windowState", "") == "maximized";
}

// Any state other than maximized, minimized included, goes to maximized.
Status ChromiumWindow::toggle_maximize() {
  auto maximized = is_maximized();
  if (!maximized) return Error{maximized.error()};
  return set_state(*maximized ? "normal" : "maximized");
}

Status ChromiumWindow::show() {
  auto reply = pipe_->call("Page.bringToFront", json::object(), session_);
  if (!reply || !reply->ok) return error("Page.bringToFront failed");
  return done();
}

// Only a minimized window is changed. Setting normal without looking would also shrink a maximized
// one.
Status ChromiumWindow::unminimize() {
  auto id = window_id();
  if (!id) return Error{id.error()};
  auto bounds = browser_call("Browser.getWindowBounds", {{"windowId", *id}});
  if (bounds && (*bounds)["bounds"].value("windowState", "") == "minimized") return set_state("normal");
  return done();
}

Status ChromiumWindow::focus() {
  auto activated = browser_call("Target.activateTarget", {{"targetId", target_id_}});
  if (!activated) return Error{activated.error()};
  return done();
}

void ChromiumWindow::destroy() {
  // The flag is set before Browser.close is sent, so the events that closing causes are not
  // reported as a loss. It also makes a second call, such as the destructor's after an explicit
  // destroy(), do nothing.
  if (destroying_.exchange(true)) return;
  // The pipe is missing when open() failed early, and closed when the browser has already gone; in
  // both cases there is no one to ask.
  if (pipe_ && !pipe_->closed()) (void)pipe_->call("Browser.close", json::object(), {}, std::chrono::seconds(3));
  // A browser still running after the polite request is killed, so that the wait below does not
  // last as long as the browser chooses to live.
  if (auto ended = browser_.try_wait(); ended && !ended->has_value()) {
    platform::kill_process_tree(browser_.pid());
  }
  (void)browser_.wait();
  pipe_.reset();
}

}  // namespace corvane::framework
