/*
 * Tests the exit protocol at three depths: the answer parser on literal responses, the event
 * handler on a fake app without a backend, and whole exits against a test backend process. The
 * fixture's mode string selects how that backend behaves, and its journal and the desktop log show
 * which requests were made. Tests that call check_prepare_exit directly mostly set
 * `exit_check_running` themselves, since request_exit_check normally does it. Work started through
 * events runs on other threads, so those tests wait or join before reading results.
 */
#include "corvane/shell/exit_protocol.h"

#include <gtest/gtest.h>

#include <atomic>

#include "corvane/shell/backend_state.h"
#include "corvane/shell/shell_texts.h"
#include "corvane/tests/support/standin_backend.h"

namespace corvane::shell {
namespace {

using framework::RunEvent;
using testing::StandinFixture;

TEST(PrepareExitAnswer, OnlyAWellFormedAnswerForOurInstanceDecides) {
  const std::string ok_head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n";
  // Only the first row may allow the exit. The 503 row carries an otherwise acceptable body, so
  // its refusal can come only from the status.
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    bool allowed;
    std::string refusal;
  } cases[] = {
      {"allowed", ok_head + R"({"instance_id":"1-2","allowed":true,"message":""})", true, ""},
      {"refused with message, spaces kept", ok_head + R"({"instance_id":"1-2","allowed":false,"message":" 正在录制 "})",
       false, " 正在录制 "},
      {"refused with blank message", ok_head + R"({"instance_id":"1-2","allowed":false,"message":"   "})", false,
       texts::kDefaultRefusal.zh},
      {"refused without message", ok_head + R"({"instance_id":"1-2","allowed":false})", false, texts::kDefaultRefusal.zh},
      {"status 503", "HTTP/1.1 503 Busy\r\n\r\n" R"({"instance_id":"1-2","allowed":true})", false,
       texts::kDefaultRefusal.zh},
      {"no instance id", ok_head + R"({"allowed":true})", false, texts::kDefaultRefusal.zh},
      {"another instance", ok_head + R"({"instance_id":"9-9","allowed":true})", false, texts::kDefaultRefusal.zh},
      {"allowed not a boolean", ok_head + R"({"instance_id":"1-2","allowed":"yes"})", false, texts::kDefaultRefusal.zh},
      {"body not JSON", ok_head + "<html>", false, texts::kDefaultRefusal.zh},
      {"no head separator", std::string("HTTP/1.1 200 OK\r\n"), false, texts::kDefaultRefusal.zh},
      {"no answer", std::nullopt, false, texts::kDefaultRefusal.zh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExitDecision decision = decide_from_prepare_exit_answer(c.answer, "1-2");
    EXPECT_EQ(decision.allowed, c.allowed);
    // An allowed decision carries no text, which is why the first row expects an empty string.
    EXPECT_EQ(decision.refusal.zh, c.refusal);
  }
}

// Walks one app through the events in sequence; the last step depends on the approval flag set
// just before it.
TEST(RunEvents, HoldBackExitsAndClosesUntilApproved) {
  auto app = std::make_shared<testing::FakeApp>("/nonexistent");
  auto event = [](RunEvent::Kind kind, std::optional<int32_t> code, std::string label = {}) {
    RunEvent e;
    e.kind = kind;
    e.code = code;
    e.label = std::move(label);
    return e;
  };
  // A request without a code is held back and starts no check, so the dialog count further down
  // stays at one.
  RunEvent no_code = event(RunEvent::Kind::ExitRequested, std::nullopt);
  handle_run_event(app, no_code);
  EXPECT_TRUE(no_code.prevented);

  RunEvent restart = event(RunEvent::Kind::ExitRequested, framework::kRestartExitCode);
  handle_run_event(app, restart);
  EXPECT_FALSE(restart.prevented);

  // Closing a window not labelled "main" neither gets held back nor starts a check.
  RunEvent other_window = event(RunEvent::Kind::WindowCloseRequested, std::nullopt, "settings");
  handle_run_event(app, other_window);
  EXPECT_FALSE(other_window.prevented);
  EXPECT_FALSE(app->backend_state().exit_check_running);

  // No backend recorded yet: the check refuses with the start-up text, and a later close asks again.
  RunEvent close = event(RunEvent::Kind::WindowCloseRequested, std::nullopt, "main");
  handle_run_event(app, close);
  EXPECT_TRUE(close.prevented);
  ASSERT_TRUE(app->wait_for_outcome(std::chrono::seconds(5)));
  // The dialog is recorded before the check thread clears its flag, so this polls for up to 100
  // times 10 ms, about one second.
  for (int i = 0; i < 100 && app->backend_state().exit_check_running; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(app->backend_state().exit_check_running);
  ASSERT_EQ(app->dialogs().size(), 1u);
  EXPECT_EQ(app->dialogs()[0].title, "CS2 Vantora — 暂时无法关闭");
  EXPECT_EQ(app->dialogs()[0].text, "Quorvis 正在启动，请稍后再关闭。");
  EXPECT_EQ(app->dialogs()[0].icon, framework::DialogIcon::Warning);

  // Set by hand in place of an allowed check, to show that the same kind of request now passes.
  app->backend_state().exit_approved = true;
  RunEvent approved = event(RunEvent::Kind::ExitRequested, 0);
  handle_run_event(app, approved);
  EXPECT_FALSE(approved.prevented);
}

TEST(RunEvents, SecondRequestWhileACheckRunsIsDropped) {
  auto app = std::make_shared<testing::FakeApp>("/nonexistent");
  // The flag is set with no thread behind it, so any outcome within the 200 ms below could come
  // only from a wrongly started check.
  app->backend_state().exit_check_running = true;
  request_exit_check(app, 0);
  EXPECT_FALSE(app->wait_for_outcome(std::chrono::milliseconds(200)));
}

TEST(ExitCheck, BrokenStateLockRefusesWithTheDefaultText) {
  testing::FakeApp app("/nonexistent");
  // An exception that unwinds through a live guard marks the lock as broken, and later calls to
  // lock() return an error instead of a guard.
  try {
    auto guard = app.backend_state().lock();
    throw std::runtime_error("unwinding through the holder");
  } catch (const std::runtime_error&) {
  }
  auto again = app.backend_state().lock();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text, "后端进程状态锁已损坏");
  // The failed lock is reported with the default refusal, not the start-up text, which is kept for
  // a working lock with no record.
  EXPECT_EQ(evaluate_exit(app.backend_state(), app.settings()).refusal.zh, texts::kDefaultRefusal.zh);
}

// Runs each test against a real child process. The fixture is created in start(), because the mode
// differs by test and environment variables must be set first.
class ExitWithBackend : public ::testing::Test {
 protected:
  // Returns void because ASSERT_EQ leaves the enclosing function with a plain return when it
  // fails.
  void start(const std::string& mode) {
    fixture_ = std::make_unique<StandinFixture>(mode);
    StartupOutcome outcome = fixture_->start();
    ASSERT_EQ(outcome.kind, StartupOutcome::Kind::Confirmed) << outcome.message.zh;
  }
  // Ends a backend that a test left running. After a test that already shut it down, the record is
  // gone and the call does nothing.
  void TearDown() override {
    if (fixture_) shutdown_backend(fixture_->app->backend_state(), fixture_->app->settings());
  }
  // Needs a recorded backend, so call it before any shutdown; the temporary guard is released when
  // the statement ends.
  pid_t backend_pid() { return (*fixture_->app->backend_state().lock())->child.pid(); }
  std::unique_ptr<StandinFixture> fixture_;
};

TEST_F(ExitWithBackend, AllowedExitDestroysTheWindowShutsDownAndExits) {
  start("");
  auto& app = *fixture_->app;
  app.backend_state().exit_check_running = true;
  check_prepare_exit(app, 0);
  EXPECT_TRUE(app.window_destroyed());
  // The lock itself must still work; it is the record inside it that shutdown_backend has removed.
  EXPECT_FALSE(app.backend_state().lock()->has_value());
  EXPECT_TRUE(app.backend_state().exit_approved);
  EXPECT_TRUE(app.backend_state().exit_check_running);  // stays set after an allowed exit
  EXPECT_EQ(app.exits(), std::vector<int32_t>{0});
  EXPECT_TRUE(app.dialogs().empty());
  std::string log = fixture_->desktop_log();
  EXPECT_NE(log.find("[desktop] shutdown requested for instance "), std::string::npos);
  // One line: the answer's status line and its body.
  EXPECT_NE(log.find(" response=HTTP/1.0 200 OK {\"ok\": true}\n"), std::string::npos) << log;
  // The response contains line breaks of its own, so a count of three also proves that
  // append_desktop_log replaced them with spaces.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;  // the start, the confirmation and the shutdown
  EXPECT_FALSE(std::filesystem::exists(fixture_->data_dir() / "recovery-required.json"));
  EXPECT_NE(fixture_->journal().find("POST /api/app/prepare-exit?instance_id="), std::string::npos);
}

TEST_F(ExitWithBackend, RefusalShowsTheBackendMessageAndKeepsRunning) {
  // Set before start() so that the child inherits it. The outer spaces show that the message
  // reaches the dialog untrimmed.
  testing::ScopedEnv refusal("STANDIN_REFUSAL", " 录制进行中 ");
  start("refuse");
  auto& app = *fixture_->app;
  app.backend_state().exit_check_running = true;
  check_prepare_exit(app, 0);
  ASSERT_EQ(app.dialogs().size(), 1u);
  EXPECT_EQ(app.dialogs()[0].text, " 录制进行中 ");
  EXPECT_FALSE(app.backend_state().exit_check_running);
  EXPECT_FALSE(app.window_destroyed());
  // A refusal returns before shutdown_backend, so the record stays for the next attempt to close.
  EXPECT_TRUE(app.backend_state().lock()->has_value());
  EXPECT_TRUE(app.exits().empty());
}

// The child is ended while its record remains, so evaluate_exit allows the exit from try_wait
// alone, and shutdown_backend finds it ended before it would post or log.
TEST_F(ExitWithBackend, EndedBackendIsAllowedWithoutAnyRequest) {
  start("");
  auto& app = *fixture_->app;
  {
    // The inner block releases the lock before check_prepare_exit needs it.
    auto guard = app.backend_state().lock();
    (void)(*guard)->child.terminate();
    (void)(*guard)->child.wait();
  }
  check_prepare_exit(app, 0);
  EXPECT_EQ(app.exits(), std::vector<int32_t>{0});
  EXPECT_EQ(fixture_->journal().find("prepare-exit"), std::string::npos);
  EXPECT_EQ(fixture_->desktop_log().find("shutdown requested"), std::string::npos);
}

TEST_F(ExitWithBackend, BackendIgnoringShutdownIsKilledWithItsTreeAndLeavesTheMarker) {
  start("never-exit");
  std::atomic<int> waits{0};
  // Counts instead of sleeping, so the full wait takes almost no time, and checks that each pause
  // gets the configured interval.
  fixture_->settings().sleep = [&](std::chrono::milliseconds ms) {
    EXPECT_EQ(ms, std::chrono::milliseconds(100));
    ++waits;
  };
  fixture_->settings().poll_interval = std::chrono::milliseconds(100);
  shell::ShellSettings settings = fixture_->settings();
  // Read now, because the shutdown removes the record that holds the pid.
  pid_t pid = backend_pid();
  shutdown_backend(fixture_->app->backend_state(), settings);

  // The test does not set `shutdown_waits`, so this number has to follow the value the fixture's
  // settings provide.
  EXPECT_EQ(waits.load(), 180);
  std::string marker = testing::read_file(fixture_->data_dir() / "recovery-required.json");
  EXPECT_EQ(marker, "{\"reason\":\"desktop forced backend termination after graceful shutdown timeout\"}\n");
  EXPECT_EQ(marker.size(), 80u);
  // Signal 0 only probes for the process. An ended child that nobody has waited for would still be
  // found, so failure here also shows that it was reaped.
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_FALSE(fixture_->app->backend_state().lock()->has_value());
  // A second shutdown (the final exit event) finds nothing left to do.
  shutdown_backend(fixture_->app->backend_state(), settings);
  // The count is unchanged because the second call returns before the wait loop.
  EXPECT_EQ(waits.load(), 180);
}

// Covers the one kind of exit request that passes without approval: the backend is not asked, yet
// it must still be stopped by the Exit event.
TEST_F(ExitWithBackend, RestartIsNotHeldBackAndTheFinalExitStillShutsTheBackendDown) {
  start("");
  auto app = fixture_->app;
  RunEvent restart;
  restart.kind = RunEvent::Kind::ExitRequested;
  restart.code = framework::kRestartExitCode;
  handle_run_event(app, restart);
  EXPECT_FALSE(restart.prevented);
  EXPECT_TRUE(app->backend_state().lock()->has_value());  // nothing happens before the final event

  RunEvent final_event;
  final_event.kind = RunEvent::Kind::Exit;
  // The Exit event shuts down on the calling thread, so the results can be checked without
  // waiting.
  handle_run_event(app, final_event);
  EXPECT_FALSE(app->backend_state().lock()->has_value());
  EXPECT_NE(fixture_->journal().find("POST /api/app/shutdown"), std::string::npos);
  EXPECT_NE(fixture_->desktop_log().find("[desktop] shutdown requested for instance "), std::string::npos);
}

// The backend ends during the polling, so shutdown_backend returns from inside the loop, before
// the marker is written.
TEST_F(ExitWithBackend, SlowButOrderlyShutdownNeedsNoMarker) {
  testing::ScopedEnv delay("STANDIN_SHUTDOWN_DELAY", "0.4");
  start("slow-shutdown");
  shutdown_backend(fixture_->app->backend_state(), fixture_->settings());
  EXPECT_FALSE(std::filesystem::exists(fixture_->data_dir() / "recovery-required.json"));
}


TEST_F(ExitWithBackend, TheRefusalIsInTheInterfacesLanguage) {
  // Both texts are in place before start(), so the running backend can choose between them for
  // each request.
  testing::ScopedEnv zh("STANDIN_REFUSAL", "正在录制");
  testing::ScopedEnv en("STANDIN_REFUSAL_EN", "Recording is running");
  start("refuse");
  auto& app = *fixture_->app;
  struct Case {
    framework::Language language;
    const char* title;
    const char* text;
  } cases[] = {
      {framework::Language::English, "CS2 Vantora — Cannot close yet", "Recording is running"},
      {framework::Language::Chinese, "CS2 Vantora — 暂时无法关闭", "正在录制"},
      {framework::Language::Unknown, "CS2 Vantora — 暂时无法关闭", "正在录制"},
  };
  // One backend serves all three rounds, since a refusal leaves it running. English sends "en"
  // with the request; the other two send an empty language and get the Chinese text.
  for (const auto& c : cases) {
    app.language = c.language;
    // The refusal of the round before cleared this flag, so it is set again.
    app.backend_state().exit_check_running = true;
    check_prepare_exit(app, 0);
    ASSERT_FALSE(app.dialogs().empty());
    EXPECT_EQ(app.dialogs().back().title, c.title);
    EXPECT_EQ(app.dialogs().back().text, c.text);
  }
  // The shell's own default text follows the language as well.
  EXPECT_EQ(decide_from_prepare_exit_answer(std::nullopt, "x").refusal.in(framework::Language::English),
            "The state of recording, playback and file recovery could not be confirmed, so CS2 Vantora stays open. "
            "Please try again in a moment.");
}

// A second stop signal while the first one's close is still pending: the exit goes ahead as an
// allowed one, a backend that ignores its shutdown is killed after the waits and leaves the
// marker, and the pending check, when it returns, neither shows its refusal nor exits again.
TEST_F(ExitWithBackend, ASecondStopSignalForcesTheExitPath) {
  fixture_ = std::make_unique<StandinFixture>("never-exit");
  // Five waits keep the forced path short, as this test leaves the fixture's sleep function alone.
  fixture_->settings().shutdown_waits = 5;
  fixture_->rebuild_app();
  // Taken after the rebuild, so that the events below go to the app the fixture now holds.
  auto app = fixture_->app;
  ASSERT_EQ(fixture_->start().kind, StartupOutcome::Kind::Confirmed);
  pid_t pid = backend_pid();
  RunEvent stop;
  stop.kind = RunEvent::Kind::StopSignal;
  app->backend_state().exit_check_running = true;  // the first signal's check is still asking
  handle_run_event(app, stop);
  // Depending on timing, this one stops at `exit_approved` or at the claim on `exit_decided`; both
  // leave a single exit.
  RunEvent third = stop;
  handle_run_event(app, third);  // a third one changes nothing
  // The forced exit runs on its own thread, so everything below is read only after that thread has
  // finished.
  ASSERT_TRUE(app->join_threads(std::chrono::seconds(20)));

  EXPECT_EQ(app->exits(), std::vector<int32_t>{0});
  EXPECT_EQ(app->dismissals(), 1);  // a refusal shown meanwhile is taken away
  EXPECT_TRUE(app->window_destroyed());
  EXPECT_TRUE(app->backend_state().exit_approved);
  EXPECT_EQ(testing::read_file(fixture_->data_dir() / "recovery-required.json"), recovery_marker_contents());
  EXPECT_NE(::kill(pid, 0), 0);
  EXPECT_NE(fixture_->desktop_log().find("[desktop] a second stop signal forces the exit\n"), std::string::npos);

  // Plays the late return of the pending check. The record is gone, so evaluate_exit refuses, but
  // `exit_decided` is already set and the function returns before the dialog.
  check_prepare_exit(*app, 0);
  EXPECT_TRUE(app->dialogs().empty());
  EXPECT_EQ(app->exits(), std::vector<int32_t>{0});
}

// With no check running, a stop signal takes the same route as closing the main window, through
// request_exit_check with code 0.
TEST(RunEvents, TheFirstStopSignalCountsAsClosingTheWindow) {
  auto app = std::make_shared<testing::FakeApp>("/nonexistent");
  RunEvent stop;
  stop.kind = RunEvent::Kind::StopSignal;
  handle_run_event(app, stop);
  ASSERT_TRUE(app->wait_for_outcome(std::chrono::seconds(5)));
  // The outcome can be seen before the thread is done; joining makes sure no later dialog or exit
  // is missed.
  ASSERT_TRUE(app->join_threads(std::chrono::seconds(5)));
  // No backend yet: the same refusal as a close of the window, and no forced exit.
  ASSERT_EQ(app->dialogs().size(), 1u);
  EXPECT_EQ(app->dialogs()[0].text, "Quorvis 正在启动，请稍后再关闭。");
  EXPECT_TRUE(app->exits().empty());
  EXPECT_FALSE(app->backend_state().exit_decided);
}

}  // namespace
}  // namespace corvane::shell
