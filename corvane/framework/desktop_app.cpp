/*
 * Runs the desktop program on GTK and WebKit: one main loop thread owns the window, and worker
 * pools run the commands. build() claims the single instance and prepares the web context,
 * open_main_window() creates and loads the window, and run() turns the loop until quit() and then
 * tears down. A page message enters handle_ipc(), runs on the thread its command names, and is
 * answered back on the main thread. Other threads reach the window through post() or on_main().
 * Callbacks hold weak pointers, so late ones find the application gone instead of using it after
 * its end.
 */
#include "corvane/framework/desktop_app.h"

#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "corvane/context/asset_table.h"
#include "corvane/framework/asset_scheme.h"
#include "corvane/framework/devtools_call.h"
#include "corvane/framework/ipc_script.h"
#include "corvane/framework/page_agent_script.h"
#include "corvane/framework/sandbox_leftovers.h"
#include "corvane/platform/app_paths.h"
#include "corvane/platform/user_runtime_dir.h"
#include "corvane/shell/fatal.h"
#include "corvane/shell/shell_paths.h"

namespace corvane::framework {

using nlohmann::json;

namespace {

// The queue length given to both command pools; when submit() refuses a job, handle_ipc() answers
// the page with that error.
constexpr size_t kQueuedCommands = 64;

// Escapes everything outside ASCII and replaces broken UTF-8 instead of throwing. Control
// characters are escaped as well, so the text holds no zero byte and survives being passed on as a
// C string.
std::string compact(const json& value) { return value.dump(-1, ' ', true, json::error_handler_t::replace); }

// A command's outcome; a failing handler fails its command, not the program.
CommandResult invoke_guarded(const CommandRouter& router, const CommandCall& call) {
  // A std::exception goes through the panic hook here before it becomes an error, while a Panic is
  // only turned into its message, or "internal error" when it has none.
  try {
    return router.invoke(call);
  } catch (const shell::Panic& panic) {
    return error("command " + call.command + " failed: " + panic.info.message.value_or("internal error"));
  } catch (const std::exception& e) {
    shell::run_panic_hook(shell::panic_info_for(e));
    return error("command " + call.command + " failed: " + e.what());
  }
}

// The web view's storage (the interface's preferences) lives with the user's data.
Result<std::filesystem::path> web_view_folder() {
  // Without a data folder the storage falls back to the user's runtime folder, so the window can
  // still open.
  if (auto app_data = platform::app_data_root()) return shell::data_folder(*app_data) / "webview";
  auto runtime = platform::user_runtime_dir();
  if (!runtime) return runtime.error();
  return *runtime / "webview";
}

}  // namespace

// The dialogs are added after construction because their callback needs a weak pointer, which
// exists only once a shared_ptr owns the object.
std::shared_ptr<DesktopApp> DesktopApp::create(context::ApplicationContext context) {
  std::shared_ptr<DesktopApp> app(new DesktopApp(std::move(context)));
  std::weak_ptr<DesktopApp> weak = app;
  app->dialogs_ = std::make_unique<Dialogs>(app->main_, [weak]() -> GtkWindow* {
    // Looks up the window each time, so a dialog shown after the window has gone gets no parent
    // instead of a stale one.
    auto self = weak.lock();
    return self && self->window_ ? self->window_->window() : nullptr;
  });
  return app;
}

// The dispatcher has a single worker, which keeps its commands in order. Long waits get four
// workers of their own, and assets get two more, so neither holds up the dispatcher.
DesktopApp::DesktopApp(context::ApplicationContext context)
    : context_(std::move(context)),
      router_(context_.permissions),
      secret_(make_ipc_secret()),
      main_(std::make_shared<MainThread>()),
      dispatcher_(std::make_shared<WorkerPool>(1, kQueuedCommands)),
      blocking_(std::make_shared<WorkerPool>(4, kQueuedCommands)),
      assets_(std::make_shared<WorkerPool>(2, 1024)) {}

// Covers an application that was built but did not run to its end. teardown() sets ended_, so
// after a finished run() it is not repeated here.
DesktopApp::~DesktopApp() {
  if (!ended_) teardown();
  if (reply_context_) g_object_unref(reply_context_);
  if (loop_) g_main_loop_unref(loop_);
}

Status DesktopApp::build() {
  // Claimed first: when this fails, build() returns before it touches the web view's storage.
  auto claimed = SingleInstance::claim(context_.identifier, single_instance_callback_);
  if (!claimed) return claimed.error();
  single_instance_ = std::move(*claimed);

  if (auto leftovers = sandbox_instance_folder()) remove_sandbox_leftovers(*leftovers, std::nullopt);
  auto folder = web_view_folder();
  if (!folder) return folder.error();
  // Folders that already exist are not an error, and the result of creating them is not checked
  // here.
  std::error_code ec;
  std::filesystem::create_directories(*folder / "data", ec);
  std::filesystem::create_directories(*folder / "cache", ec);
  WebKitWebsiteDataManager* storage =
      webkit_website_data_manager_new("base-data-directory", (*folder / "data").c_str(), "base-cache-directory",
                                      (*folder / "cache").c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(storage);
  // The web context holds its own reference to the storage, so ours can go.
  g_object_unref(storage);
  // The page's processes run in the system's sandbox; they reach the files a drop or a
  // chooser hands them, nothing else of the user's.
  webkit_web_context_set_sandbox_enabled(web_context_, TRUE);
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The scheme must be known to the context before the window loads its first page from it.
  register_asset_scheme(web_context_, assets_, main_);
  // A separate script context that serves only to create the reply values in handle_ipc().
  reply_context_ = jsc_context_new();
  return ok();
}

Status DesktopApp::open_main_window() {
  if (!web_context_) return error("the application was not built");
  // The window belongs to this object and keeps these callbacks. Strong pointers in them would
  // form a cycle, and neither would be freed.
  std::weak_ptr<DesktopApp> weak = weak_from_this();
  WindowSetup setup;
  setup.config = context_.window;
  setup.web_context = web_context_;
  // Scripts are listed in this order: the command channel, the page agent, then those added by the
  // program.
  setup.init_scripts = {ipc_init_script(secret_, context_.window.label), page_agent_script()};
  setup.init_scripts.insert(setup.init_scripts.end(), init_scripts_.begin(), init_scripts_.end());
  std::string_view icon = context::application_icon_png();
  setup.icon_png.assign(icon.begin(), icon.end());
  setup.events.close_requested = [weak] {
    if (auto self = weak.lock()) self->request_main_window_close();
  };
  // The callback receives a reference to reply. handle_ipc() passes it on to its answer; when the
  // application has gone it is released right here.
  setup.events.ipc_message = [weak](std::string text, WebKitScriptMessageReply* reply) {
    if (auto self = weak.lock()) self->handle_ipc(std::move(text), reply);
    else webkit_script_message_reply_unref(reply);
  };
  // False leaves the request to WebKit's own file chooser. That is also the answer until drop_ is
  // set below.
  setup.events.file_chooser = [weak](WebKitFileChooserRequest* request) {
    auto self = weak.lock();
    return self && self->drop_ && self->drop_->answer_chooser(request);
  };
  auto window = MainWindow::open(std::move(setup));
  if (!window) return window.error();
  window_ = std::move(*window);
  drop_ = std::make_unique<FileDrop>(window_->web_view(), [weak](const std::string& body, GVariant* arguments) {
    auto self = weak.lock();
    if (!self || !self->window_) {
      // A new GVariant is floating, owned by no one. Sinking the reference and then dropping it
      // frees the arguments, which no call will take over now.
      if (arguments) g_variant_unref(g_variant_ref_sink(arguments));
      return;
    }
    self->window_->call_page_function(body, arguments, [](Result<std::string>) {});
  });
  // Loaded last, so window_ and drop_ are both in place when the page sends its first message.
  window_->load(std::string(kPageOrigin) + "/" + context_.window.url);
  return ok();
}

// The handler gets a shared pointer, which keeps the application alive during the call, and may
// set prevented on the event, which the callers read afterwards.
void DesktopApp::dispatch(RunEvent& event) {
  if (handler_) handler_(shared_from_this(), event);
}

// loop_ is null before run(); ended_ then records the wish to stop.
void DesktopApp::quit(int code) {
  exit_code_ = code;
  ended_ = true;
  if (loop_) g_main_loop_quit(loop_);
}

// Returns the code last given to quit(), and sets clean to false when a pool or thread did not
// stop in time.
int DesktopApp::run(RunEventHandler handler, bool& clean) {
  handler_ = std::move(handler);
  loop_ = g_main_loop_new(nullptr, FALSE);
  // Stop signals go to the exit protocol, which treats the first as closing the window.
  for (int stop : {SIGINT, SIGTERM, SIGHUP}) {
    // Each signal source owns a weak pointer on the heap; GLib calls the deleter below when
    // teardown() removes the source.
    auto* weak = new std::weak_ptr<DesktopApp>(weak_from_this());
    signal_sources_.push_back(g_unix_signal_add_full(
        G_PRIORITY_DEFAULT, stop,
        [](gpointer data) -> gboolean {
          auto self = static_cast<std::weak_ptr<DesktopApp>*>(data)->lock();
          // GLib runs this from the main loop and not inside the signal handler, so ordinary code
          // is allowed here.
          if (self && !self->ended_) {
            RunEvent event;
            event.kind = RunEvent::Kind::StopSignal;
            self->dispatch(event);
          }
          // Keeps the source installed, so a second stop signal reaches the exit protocol too.
          return G_SOURCE_CONTINUE;
        },
        weak, [](gpointer data) { delete static_cast<std::weak_ptr<DesktopApp>*>(data); }));
  }
  if (setup_) setup_(shared_from_this());
  // The setup may already have called quit(). Quitting a loop that is not running has no lasting
  // effect, so entering it now would wait for a quit that has already been given.
  if (!ended_) g_main_loop_run(loop_);
  RunEvent final_event;
  final_event.kind = RunEvent::Kind::Exit;
  // Sent before teardown, while the pools still run and the dialogs are still there for the
  // handler to use.
  dispatch(final_event);
  clean = teardown();
  return exit_code_;
}

// Takes the parts down from the outside in: signals, window, dialogs, main-thread queue, then the
// workers, and last the web context. The limits given to the workers add up to 3 + 3 + 1 + 5 = 12
// seconds.
bool DesktopApp::teardown() {
  ended_ = true;
  for (guint source : signal_sources_) g_source_remove(source);
  signal_sources_.clear();
  // Must happen while the program still owns the clipboard; it asks the clipboard manager to keep
  // the content after the exit.
  if (window_) gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));  // what the page copied stays
  // The drop helper was made with the window's web view, so it goes before the window.
  drop_.reset();
  window_.reset();
  dialogs_->close_all();
  main_->close();
  single_instance_.reset();
  bool clean = dispatcher_->stop(std::chrono::seconds(3));
  // The call stands left of && on purpose: with clean first, an earlier failure would skip
  // stopping this pool.
  clean = blocking_->stop(std::chrono::seconds(3)) && clean;
  clean = assets_->stop(std::chrono::seconds(1)) && clean;
  clean = threads_.join_all(std::chrono::seconds(5)) && clean;
  // What the destroyed window and web view left for the loop.
  for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
  // Released after the pending loop work above has had its chance to run. The null pointer makes a
  // later open_main_window() fail with an error.
  if (web_context_) {
    g_object_unref(web_context_);
    web_context_ = nullptr;
    // The web view's processes are gone with the context: what their sandbox kept goes too.
    if (auto leftovers = sandbox_instance_folder()) remove_sandbox_leftovers(*leftovers, ::getpid());
  }
  return clean;
}

// Asks to exit with a code. The handler may prevent it; otherwise the code becomes the result of
// run(), so request_exit(3) makes run() return 3.
void DesktopApp::request_exit(int32_t code) {
  std::weak_ptr<DesktopApp> weak = weak_from_this();
  (void)post([weak, code] {
    auto self = weak.lock();
    // Of several requests in the queue, those that run after the first has ended the program do
    // nothing.
    if (!self || self->ended_) return;
    RunEvent event;
    event.kind = RunEvent::Kind::ExitRequested;
    event.code = code;
    self->dispatch(event);
    if (!event.prevented) self->quit(code);
  });
}

// Gives the handler a chance to keep the window. If it does not, remove_window() follows, which
// brings a second question about the exit.
void DesktopApp::request_main_window_close() {
  std::weak_ptr<DesktopApp> weak = weak_from_this();
  (void)post([weak] {
    auto self = weak.lock();
    if (!self || self->ended_ || !self->window_) return;
    RunEvent event;
    event.kind = RunEvent::Kind::WindowCloseRequested;
    event.label = self->context_.window.label;
    self->dispatch(event);
    if (!event.prevented) self->remove_window();
  });
}

// A handler that prevents this exit keeps the program running with no window; code that uses
// window_ must therefore expect null.
void DesktopApp::remove_window() {
  drop_.reset();
  window_.reset();
  // No window is left: the framework asks to exit, without a code.
  RunEvent no_window;
  no_window.kind = RunEvent::Kind::ExitRequested;
  dispatch(no_window);
  if (!no_window.prevented) quit(0);
}

// Runs work on the main thread and waits for its result. Called on that thread it runs at once,
// because waiting there would block the loop that has to run the task.
Status DesktopApp::on_main(std::function<Status(DesktopApp&)> work) {
  if (on_main_thread()) return work(*this);
  // A promise cannot be copied; behind a shared pointer, the task that holds it can be.
  auto promise = std::make_shared<std::promise<Status>>();
  auto future = promise->get_future();
  std::weak_ptr<DesktopApp> weak = weak_from_this();
  auto posted = post([weak, promise, work] {
    auto self = weak.lock();
    promise->set_value(self ? work(*self) : Status(error("the application has ended")));
  });
  if (!posted) return posted;
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return error("the main thread did not answer");
  // If the posted task is destroyed without having run, its promise goes with it, and get() throws
  // this error instead of waiting on.
  try {
    return future.get();
  } catch (const std::future_error&) {
    return error("the application's event loop has ended");
  }
}

Result<std::filesystem::path> DesktopApp::resource_dir() { return platform::resource_dir(); }

void DesktopApp::show_message_dialog(const std::string& title, const std::string& text, DialogIcon icon) {
  dialogs_->message(title, text, icon);
}

int DesktopApp::ask(const std::string& title, const std::string& text, DialogIcon icon,
                    const std::vector<std::string>& buttons) {
  return dialogs_->ask(title, text, icon, buttons);
}

void DesktopApp::dismiss_dialogs() {
  std::weak_ptr<DesktopApp> weak = weak_from_this();
  (void)post([weak] {
    if (auto self = weak.lock()) self->dialogs_->close_all();
  });
}

// Asks the page for its document language and maps it to a Language. Three answers are told apart:
// a text is final, "none" means there is no window or no language set, and an empty text means ask
// again.
Language DesktopApp::interface_language() {
  if (on_main_thread()) return Language::Unknown;  // the page answers on this thread
  // The interface keeps the document's language at its own ("en" or "zh-CN"); a page still
  // loading answers nothing yet, so it is asked again for a moment.
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto answer = promise->get_future();
    std::weak_ptr<DesktopApp> weak = weak_from_this();
    auto posted = post([weak, promise] {
      auto self = weak.lock();
      // "none" ends the search as Unknown, where an empty text would start another round.
      if (!self || !self->window_) return promise->set_value("none");
      // A text comes back as it is; a failed call (no document yet) as nothing.
      self->window_->call_page_function(
          "return document.readyState === 'complete' ? String(document.documentElement.lang || 'none') : '';", nullptr,
          [promise](Result<std::string> value) { promise->set_value(value ? *value : std::string()); });
    });
    // No answer within 2 seconds ends the search; only an empty answer is retried. Twenty pauses
    // of 100 ms allow a loading page about 2 seconds.
    if (!posted || answer.wait_for(std::chrono::seconds(2)) != std::future_status::ready) return Language::Unknown;
    std::string lang = answer.get();
    // Prefixes are compared, so "en-US" counts as English and "zh-CN" as Chinese, while "de" gives
    // Unknown.
    if (lang.rfind("en", 0) == 0) return Language::English;
    if (lang.rfind("zh", 0) == 0) return Language::Chinese;
    if (!lang.empty()) return Language::Unknown;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return Language::Unknown;
}

bool DesktopApp::main_window_present() {
  bool present = false;
  auto asked = on_main([&present](DesktopApp& app) -> Status {
    present = app.window_ != nullptr;
    return ok();
  });
  // When the main thread could not be asked, the answer is no.
  return asked && present;
}

// Sends no WindowCloseRequested, so the handler cannot keep the window, but remove_window() still
// asks it about the exit.
Status DesktopApp::destroy_main_window() {
  return on_main([](DesktopApp& app) -> Status {
    if (!app.window_) return error("window not found");
    app.remove_window();
    return ok();
  });
}

Status DesktopApp::show_main_window() {
  return on_main([](DesktopApp& app) -> Status {
    if (!app.window_) return error("window not found");
    app.window_->show();
    return ok();
  });
}

Status DesktopApp::unminimize_main_window() {
  return on_main([](DesktopApp& app) -> Status {
    if (!app.window_) return error("window not found");
    app.window_->unminimize();
    return ok();
  });
}

Status DesktopApp::focus_main_window() {
  return on_main([](DesktopApp& app) -> Status {
    if (!app.window_) return error("window not found");
    app.window_->focus();
    return ok();
  });
}

// teardown() waits up to 5 seconds for these threads, so a body that runs longer makes the exit
// count as not clean.
Status DesktopApp::spawn_thread(std::function<void()> body) { return threads_.spawn(std::move(body)); }

// Checks a page message, runs its command on the right thread and answers it. Each path must call
// answer once: it uses up the reference to reply, and the page waits for it.
void DesktopApp::handle_ipc(std::string text, WebKitScriptMessageReply* reply) {
  std::weak_ptr<DesktopApp> weak = weak_from_this();
  // Answers on the main thread and gives up the reference to `reply`.
  auto answer = [weak, reply](const CommandResult& result) {
    auto self = weak.lock();
    if (!self) return;  // the reply goes with the process
    // The page gets a text holding {"ok": value} or {"error": text}, in the same shape for a
    // refusal, a failure and a full queue.
    json envelope = result ? json{{"ok", *result}} : json{{"error", result.error().text}};
    JSCValue* value = jsc_value_new_string(self->reply_context_, compact(envelope).c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    webkit_script_message_reply_unref(reply);
  };

  json message = json::parse(text, nullptr, false);
  // Each member's type is tested before it is read, so a malformed message is refused without an
  // exception. A message without a command gets the same refusal as one with a wrong secret.
  if (!message.is_object() || !message.contains("secret") || !message["secret"].is_string() ||
      !constant_time_equals(message["secret"].get<std::string>(), secret_) || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    return answer(error("the desktop channel refused a message that did not come from the application's page"));
  }
  CommandCall call;
  call.command = message["cmd"];
  // A missing window label, or one that is not a text, means the main window; the permission check
  // then uses that label.
  call.window = message.contains("window") && message["window"].is_string() ? message["window"].get<std::string>()
                                                                             : context_.window.label;
  if (message.contains("args") && message["args"].is_object()) call.args = message["args"];
  // May be called from a worker, so each message is posted to the main thread. A job posts its
  // outcome after the handler has returned, behind the messages sent by then.
  call.send = [weak](int64_t channel, const json& payload) {
    auto self = weak.lock();
    if (!self) return;
    (void)self->post([weak, channel, payload] {
      if (auto app = weak.lock()) app->deliver_channel_message(channel, payload);
    });
  };

  CommandThread thread = router_.thread_for(call.command);
  // Runs right here in the loop, which stands still meanwhile, so only quick commands should name
  // this thread.
  if (thread == CommandThread::Main) return answer(invoke_guarded(router_, call));
  // The job holds a weak pointer, so one still queued does not keep the application alive.
  auto job = [weak, call, answer] {
    auto self = weak.lock();
    if (!self) return;
    CommandResult result = invoke_guarded(self->router_, call);
    (void)self->post([answer, result] { answer(result); });
  };
  WorkerPool& pool = thread == CommandThread::Blocking ? *blocking_ : *dispatcher_;
  if (auto queued = pool.submit(job); !queued) answer(queued.error());
}

void DesktopApp::deliver_channel_message(int64_t channel, const json& message) {
  if (!window_) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  // A script number is a double, so channel ids arrive exactly up to 2^53.
  g_variant_builder_add(&builder, "{sv}", "channel", g_variant_new_double(static_cast<double>(channel)));
  g_variant_builder_add(&builder, "{sv}", "message", g_variant_new_string(compact(message).c_str()));
  // The message travels as text and is parsed in the page, which avoids building a GVariant for
  // every JSON shape. The ?. makes a delivery to a page without a receiver do nothing.
  window_->call_page_function(std::string("return globalThis.") + kChannelDeliveryGlobal + "?.(channel, JSON.parse(message));",
                              g_variant_builder_end(&builder), [](Result<std::string>) {});
}

// Supplies the shared DevTools helper with two functions, one to reach the main thread and one to
// start the call in the page. The page agent answers the method, so no browser debugging port is
// involved.
Result<json> DesktopApp::call_devtools_method(const std::string& method, const json& params,
                                              std::chrono::milliseconds limit) {
  std::weak_ptr<DesktopApp> weak = weak_from_this();
  MainThreadPost post = [weak](std::function<void()> task) -> Status {
    auto self = weak.lock();
    if (!self) return error("the application has ended");
    return self->post(std::move(task));
  };
  DevToolsStart start = [weak](const std::string& m, const std::string& p, std::function<void(Result<std::string>)> reply) {
    auto self = weak.lock();
    // The window may close between the request and its turn on the main thread. The reply is still
    // given, so the caller gets an error at once.
    if (!self || !self->window_) return reply(error("The window handle is invalid."));
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&builder, "{sv}", "method", g_variant_new_string(m.c_str()));
    g_variant_builder_add(&builder, "{sv}", "params", g_variant_new_string(p.c_str()));
    // A page without the agent throws, and the failed call comes back through reply as an error.
    self->window_->call_page_function(
        std::string("const agent = globalThis.") + kPageAgentGlobal +
            "; if (!agent) throw new Error('the page agent is not loaded'); return agent.call(method, params);",
        g_variant_builder_end(&builder), std::move(reply));
  };
  // The namespace is needed: the bare name would find this member function and not the free one.
  return framework::call_devtools_method(post, start, method, params, limit);
}

}  // namespace corvane::framework
