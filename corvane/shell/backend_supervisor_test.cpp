#include "corvane/shell/backend_supervisor.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <regex>

#include "corvane/shell/backend_http.h"
#include "corvane/shell/backend_launch.h"
#include "corvane/shell/backend_record.h"
#include "corvane/shell/backend_state.h"
#include "corvane/shell/data_migration.h"
#include "corvane/shell/exit_protocol.h"
#include "corvane/shell/shell_texts.h"
#include "corvane/tests/support/standin_backend.h"

namespace corvane::shell {
namespace {

using testing::StandinFixture;
using Kind = StartupOutcome::Kind;
using testing::ShownDialog;

class SupervisorTest : public ::testing::Test {
 protected:
  // Shuts down a backend the test left running. The pointer is null when a test ended before it
  // made its fixture.
  void TearDown() override {
    if (fixture_) shutdown_backend(fixture_->app->backend_state(), fixture_->app->settings());
  }
  StandinFixture& fixture(const std::string& mode = "") {
    fixture_ = std::make_unique<StandinFixture>(mode);
    return *fixture_;
  }
  std::unique_ptr<StandinFixture> fixture_;
};

TEST_F(SupervisorTest, StartsTheBackendAndConfirmsItsIdentity) {
  auto& f = fixture();
  testing::ScopedEnv migration_args("STANDIN_MIGRATION_ARGS", (f.res() / "migration-args.txt").string());
  StartupOutcome outcome = f.start();
  ASSERT_EQ(outcome.kind, Kind::Confirmed) << outcome.message.zh;

  std::string instance_id;
  pid_t pid = -1;
  {
    // The id and the pid are copied out so that the guard can go at the end of the block. The
    // shutdown further down works on the same state and must not run while this test holds the
    // lock.
    auto guard = f.app->backend_state().lock();
    ASSERT_TRUE(guard.has_value());
    ASSERT_TRUE(guard->has_value());
    const BackendChild& record = **guard;
    EXPECT_EQ(record.data_dir, f.data_dir());
    instance_id = record.instance_id;
    pid = record.child.pid();
  }
  EXPECT_NE(f.journal().find("START " + instance_id), std::string::npos);
  EXPECT_EQ(testing::read_file(f.res() / "migration-args.txt"),
            "isolated=1\n" + (f.res() / "backend/app/desktop_data_migration.py").string() + "\n--appdata\n" +
                std::getenv("APPDATA"));
  // One line per event, each stamped with the local time: the start, then the confirmation.
  std::string log = f.desktop_log();
  // The stamp is 26 characters long: a bracket, 10 for the date, a space, 12 for the time, a
  // bracket and a space.
  const std::string stamp = R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] )";
  // regex_match has to cover the whole text, so a third line or a missing final newline fails the
  // test.
  EXPECT_TRUE(std::regex_match(log, std::regex(stamp + "[^\n]*\n" + stamp + "[^\n]*\n"))) << log;
  // Takes the first line without its stamp but with its newline. With the newline at index 100,
  // the text runs from 26 to 100, which is 75 characters, or 100 - 25.
  EXPECT_EQ(log.substr(26, log.find('\n') - 25), "[desktop] starting backend: " + (f.res() / "python/bin/python3").string() +
                                                    " " + (f.res() / "backend/app/run_server.py").string() + "\n");
  EXPECT_NE(log.find("] [desktop] backend of instance " + instance_id + " answers on port " +
                     std::to_string(f.settings().backend_port) + "\n"),
            std::string::npos);

  // The running backend is recorded in the data folder until it has ended.
  std::string recorded = testing::read_file(f.data_dir() / kBackendRecord);
  // The record is written by dump() without indentation, so there is no space after the colon in
  // the text searched for.
  EXPECT_NE(recorded.find("\"instance_id\":\"" + instance_id + "\""), std::string::npos);
  EXPECT_NE(recorded.find("\"pid\":" + std::to_string(pid)), std::string::npos);
  shutdown_backend(f.app->backend_state(), f.app->settings());
  // A clean shutdown removes the record, so the next start finds no old backend to end.
  EXPECT_FALSE(std::filesystem::exists(f.data_dir() / kBackendRecord));
}

TEST(BackendEnvironment, ListsTheVariablesInOrderAndTheBundleFolderOnlyWhenPresent) {
  testing::TempDir dir;
  // The values follow the field order of BackendLaunch: resource folder, interpreter, entry
  // script, data folder, instance id and port. The resource folder is the empty temporary one, so
  // it has no "data" folder yet.
  BackendLaunch launch{dir.path(), "py", "run.py", "/d", "7-9", 19871};
  auto env = backend_environment(launch);
  std::vector<std::string> names;
  for (auto& [name, value] : env) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"CS2_QUORVIS_PORT", "CS2_QUORVIS_INSTANCE_ID", "CS2_QUORVIS_EDITION",
                                             "PYTHONNOUSERSITE", "PYTHONDONTWRITEBYTECODE", "PYTHONUNBUFFERED",
                                             "PYTHONFAULTHANDLER", "CS2_QUORVIS_CONFIG", "CS2_QUORVIS_LOG_DIR",
                                             "CS2_QUORVIS_DATA_DIR"}));
  EXPECT_EQ(env[0].second, "19871");
  EXPECT_EQ(env[1].second, "7-9");
  EXPECT_EQ(env[2].second, "free");
  // Indexes 7 and 8 are the config file and the log folder, both derived from the data folder
  // "/d".
  EXPECT_EQ(env[7].second, "/d/cs2-quorvis.config.json");
  EXPECT_EQ(env[8].second, "/d/logs");

  std::filesystem::create_directory(dir.path() / "data");
  // The same launch now gives one more variable, 10 + 1 = 11, and the new one comes last.
  env = backend_environment(launch);
  ASSERT_EQ(env.size(), 11u);
  EXPECT_EQ(env.back(), std::make_pair(std::string("CS2_QUORVIS_BUNDLE_DATA_DIR"), (dir.path() / "data").string()));
}

TEST(MigrationMessage, FollowsTheExitCodeAndStandardError) {
  // Exit code 3 gives the upgrade text, followed by the reason if there is one; code 1 gives the
  // plain failure text. The reason is standard error with surrounding blanks and any repeated
  // refusal prefix removed. When nothing is left of it, the plain failure names the exit code
  // instead.
  struct Case {
    const char* name;
    int code;
    const char* err;
    std::string message;
  } cases[] = {
      {"newer data, no reason", 3, "", "数据已被更新版本的 CS2 Vantora 使用，请将本程序升级到最新版本。\n\n"},
      {"newer data, prefixed reason", 3, "desktop data migration refused: schema 9 > 7\n",
       "数据已被更新版本的 CS2 Vantora 使用，请将本程序升级到最新版本。\n\nschema 9 > 7"},
      {"repeated prefix", 3, "desktop data migration refused:desktop data migration refused: x",
       "数据已被更新版本的 CS2 Vantora 使用，请将本程序升级到最新版本。\n\nx"},
      {"failure with reason", 1, "  disk full \n", "桌面数据迁移失败：disk full"},
      {"failure without reason", 1, " \n", "桌面数据迁移失败，退出码：exit code: 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ExitStatus status;
    status.code = c.code;
    EXPECT_EQ(migration_failure_message(status, c.err).zh, c.message);
  }
}

// The blocks go backwards through the checks of run_backend_startup. Files removed in one block
// stay missing, but each later block breaks something that is checked earlier, so its own message
// comes first. Reordering the blocks would make an older fault hide the one being tested.
TEST_F(SupervisorTest, FailedStartsGiveTheirMessages) {
  auto& f = fixture();
  {
    SCOPED_TRACE("migration refused: the upgrade text is shown without the reinstall paragraph");
    testing::ScopedEnv code("STANDIN_MIGRATION_CODE", "3");
    StartupOutcome outcome = f.start();
    ASSERT_EQ(outcome.kind, Kind::Failed);
    // Equality with the bare message shows that no advice was added, because the message contains
    // the upgrade hint.
    EXPECT_EQ(startup_failure_text(outcome, framework::Language::Unknown), outcome.message.zh);
  }
  {
    SCOPED_TRACE("data folder cannot be created");
    testing::TempDir blocked;
    // A plain file stands where a parent folder is needed, so creating the folders fails with
    // error 20, "Not a directory". The migration runs before that step and has to succeed here.
    testing::write_file(blocked.path() / "CS2 Quorvis", "a file where the folder belongs");
    testing::ScopedEnv app_data("APPDATA", blocked.path().string());
    EXPECT_EQ(f.start().message.zh, "无法创建应用数据目录 " + (blocked.path() / "CS2 Quorvis/data").string() +
                                     "：Not a directory (os error 20)");
  }
  {
    SCOPED_TRACE("missing migration script");
    std::filesystem::remove(f.res() / "backend/app/desktop_data_migration.py");
    StartupOutcome outcome = f.start();
    EXPECT_EQ(outcome.message.zh,
              "未找到桌面数据迁移脚本：" + (f.res() / "backend/app/desktop_data_migration.py").string());
    // An unknown language falls back to the Chinese text; the advice is joined to the message in
    // the same language.
    EXPECT_EQ(startup_failure_text(outcome, framework::Language::Unknown),
              outcome.message.zh + "\n\n请重新安装完整安装包，或查看应用数据目录中的日志。");
    EXPECT_EQ(startup_failure_text(outcome, framework::Language::English),
              "The data migration script was not found: " + (f.res() / "backend/app/desktop_data_migration.py").string() +
                  "\n\nPlease reinstall the complete package, or look at the logs in the application data folder.");
  }
  {
    SCOPED_TRACE("no application-data folder");
    testing::ScopedEnv a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
    EXPECT_EQ(f.start().message.zh, "Windows APPDATA 环境变量不存在");
  }
  {
    SCOPED_TRACE("missing entry script");
    std::filesystem::remove(f.res() / "backend/app/run_server.py");
    EXPECT_EQ(f.start().message.zh, "未找到后端入口：" + (f.res() / "backend/app/run_server.py").string());
  }
  {
    SCOPED_TRACE("missing interpreter");
    std::filesystem::remove(f.res() / "python/bin/python3");
    EXPECT_EQ(f.start().message.zh, "未找到 Python 运行时。已检查 " + (f.res() / "python/bin/python3").string() + "。");
  }
  {
    SCOPED_TRACE("no resource folder");
    f.app->resource_error = "gone";
    EXPECT_EQ(f.start().message.zh, "无法解析安装资源目录：gone");
  }
}

TEST_F(SupervisorTest, BackendThatExitsDuringStartUpIsReported) {
  auto& f = fixture("exit-early");
  StartupOutcome outcome = f.start();
  ASSERT_EQ(outcome.kind, Kind::Failed);
  EXPECT_EQ(outcome.message.zh, texts::kBackendExitedEarly.zh);
  // confirm_identity empties the slot when it sees that the process has ended, so nothing is left
  // to shut down.
  EXPECT_FALSE(f.app->backend_state().lock()->has_value());
}

TEST_F(SupervisorTest, ForeignServerFailsTheIdentityCheckAfterEveryAttempt) {
  auto& f = fixture("wrong-id");
  std::atomic<int> sleeps{0};
  f.settings().sleep = [&](std::chrono::milliseconds ms) {
    EXPECT_EQ(ms, std::chrono::milliseconds(100));
    ++sleeps;
    // The counter has already been raised here, so sleeps 1 to 19 take 50 ms each, 950 ms in all,
    // and the later ones return at once. That gives the server time to answer without making the
    // test wait for all attempts.
    std::this_thread::sleep_for(std::chrono::milliseconds(sleeps < 20 ? 50 : 0));  // let the server come up
  };
  f.settings().poll_interval = std::chrono::milliseconds(100);
  f.rebuild_app();
  start_backend(*f.app);

  // confirm_identity sleeps once after each failed attempt, the last one included, so 120 sleeps
  // stand for 120 attempts.
  EXPECT_EQ(sleeps.load(), 120);
  auto dialogs = f.app->dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  const auto& dialog = dialogs[0];
  EXPECT_EQ(dialog.title, "CS2 Vantora — 后端启动失败");
  // The reinstall hint is expected because the port is free again once the process has been ended;
  // a port still taken would bring the busy-port hint instead.
  EXPECT_EQ(dialog.text, std::string(texts::kIdentityCheckFailed.zh) + texts::kReinstallHint.zh);
  EXPECT_EQ(dialog.icon, framework::DialogIcon::Error);
  EXPECT_EQ(f.app->exits(), std::vector<int32_t>{1});
  EXPECT_TRUE(f.app->backend_state().exit_approved);
  EXPECT_FALSE(f.app->backend_state().lock()->has_value());  // terminated and dropped
}

TEST_F(SupervisorTest, ShutdownDuringTheIdentityCheckEndsSilently) {
  auto& f = fixture("wrong-id");
  // The shutdown runs inside the sleep between two attempts, when confirm_identity holds no lock.
  // The next attempt finds the slot empty and gives ShuttingDown, on which start_backend returns
  // without a dialog or an exit request.
  f.settings().sleep = [&](std::chrono::milliseconds) { shutdown_backend(f.app->backend_state(), f.app->settings()); };
  f.rebuild_app();
  start_backend(*f.app);
  EXPECT_TRUE(f.app->dialogs().empty());
  EXPECT_TRUE(f.app->exits().empty());
}


TEST_F(SupervisorTest, APortAnotherProgramHoldsIsNamedInsteadOfTheReinstallAdvice) {
  auto& f = fixture();
  uint16_t port = 0;
  // The listener must stay open until the start has returned, because the port is probed only
  // after the new backend has ended. Closed earlier, it would leave the port free and the outcome
  // would be the early-exit message.
  int holder = testing::listen_loopback(&port);
  ASSERT_GE(holder, 0);
  f.settings().backend_port = port;
  f.rebuild_app();
  StartupOutcome outcome = f.start();
  ::close(holder);
  ASSERT_EQ(outcome.kind, Kind::Failed);
  std::string p = std::to_string(port);
  EXPECT_EQ(startup_failure_text(outcome, framework::Language::Unknown),
            "端口 " + p + " 已被其他程序占用，分析服务无法启动。请关闭占用该端口的程序，然后重新打开 CS2 Vantora。");
  EXPECT_EQ(startup_failure_text(outcome, framework::Language::English),
            "Port " + p + " is already in use by another program, so the analysis service cannot start. Close the program "
            "that uses it and open CS2 Vantora again.");
}

// A backend that ends on its own while the window is open: reaped, logged, asked about; the
// user's "start again" runs the same start and identity check, "quit" leaves through the exit
// protocol.
TEST_F(SupervisorTest, BackendThatEndsWhileRunningIsShownAndStartedAgainAtTheUsersWord) {
  auto& f = fixture();
  f.settings().watch_interval = std::chrono::milliseconds(20);
  f.rebuild_app();
  auto app = f.app;
  app->language = framework::Language::English;
  // The answers are used in turn: 0 starts the backend again after the first end, 1 quits after
  // the second.
  app->answer_questions({0, 1});
  // The backend whose identity the supervisor confirmed last, once it is watched.
  auto confirmed = [&](size_t n) -> std::optional<std::pair<pid_t, std::string>> {
    // Looks up to 500 times with 20 ms between, so it gives up after about ten seconds.
    for (int i = 0; i < 500; ++i) {
      std::string log = f.desktop_log();
      // Counts the confirmation lines in the log, one for each confirmed start. Waiting for the
      // second one keeps the first backend's line from being taken for the new one.
      size_t count = 0;
      for (size_t at = log.find(" answers on port "); at != std::string::npos; at = log.find(" answers on port ", at + 1)) ++count;
      if (count >= n) {
        // The guard lives only inside this block, so the supervisor can take the lock while the
        // test sleeps.
        auto guard = app->backend_state().lock();
        if (guard && guard->has_value()) return std::make_pair((*guard)->child.pid(), (*guard)->instance_id);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  };
  auto asked = [&](size_t n) {
    for (int i = 0; i < 500 && app->dialogs().size() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return app->dialogs().size() >= n;
  };
  ASSERT_TRUE(app->spawn_thread([app] { start_backend(*app); }));

  auto first = confirmed(1);
  ASSERT_TRUE(first);
  ::kill(first->first, SIGKILL);
  ASSERT_TRUE(asked(1));
  ShownDialog dialog = app->dialogs()[0];
  EXPECT_EQ(dialog.title, "CS2 Vantora — The analysis service stopped");
  EXPECT_NE(dialog.text.find("The analysis service stopped unexpectedly (terminated by signal 9)."), std::string::npos)
      << dialog.text;
  EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Start again", "Quit CS2 Vantora"}));
  EXPECT_EQ(dialog.icon, framework::DialogIcon::Warning);

  // "Start again": a new backend with its own instance id, confirmed and watched in turn.
  auto second = confirmed(2);
  // A different id shows that a new launch took place and that the old record was not read again.
  ASSERT_TRUE(second && second->second != first->second);
  // Signal 0 sends nothing and just tests whether the process exists. A zombie would still be
  // found, so -1 shows that it was waited for.
  EXPECT_EQ(::kill(first->first, 0), -1);  // the first was reaped: no zombie is left
  ::kill(second->first, SIGKILL);
  ASSERT_TRUE(asked(2));
  // The exit request is made on the supervisor's thread, so the thread is joined before the list
  // of exits is read.
  ASSERT_TRUE(app->join_threads(std::chrono::seconds(10)));
  EXPECT_EQ(app->exits(), std::vector<int32_t>{0});  // "quit": the exit protocol lets it through

  std::string log = f.desktop_log();
  EXPECT_NE(log.find("[desktop] backend of instance " + first->second + " ended: terminated by signal 9\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("[desktop] starting the backend again at the user's request\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[desktop] backend of instance " + second->second + " ended: "), std::string::npos) << log;
}

TEST_F(SupervisorTest, TheWatchEndsQuietlyWhenTheBackendIsShutDown) {
  auto& f = fixture();
  f.settings().watch_interval = std::chrono::milliseconds(20);
  f.rebuild_app();
  StartupOutcome outcome = f.start();
  ASSERT_EQ(outcome.kind, Kind::Confirmed);
  std::atomic<bool> watched{false};
  std::optional<platform::ExitStatus> ended;
  // The watch runs on its own thread because it blocks until the backend ends or its record goes.
  std::thread watcher([&] {
    ended = watch_backend(*f.app, outcome.instance_id);
    watched = true;
  });
  // 100 ms covers about five watch intervals of 20 ms, in which a healthy backend must not end the
  // watch.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(watched);
  shutdown_backend(f.app->backend_state(), f.settings());
  // ended is a plain variable written by the watcher, so it is read only after the join; watched
  // is atomic because it is read while the thread runs.
  watcher.join();
  // The shutdown emptied the slot, so the watch gives no status, and start_backend would ask the
  // user nothing.
  EXPECT_FALSE(ended.has_value());
  EXPECT_TRUE(f.app->dialogs().empty());
}

}  // namespace
}  // namespace corvane::shell
