#include "corvane/shell/backend_supervisor.h"

#include <gtest/gtest.h>

#include <atomic>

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

class SupervisorTest : public ::testing::Test {
 protected:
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
  ASSERT_EQ(outcome.kind, Kind::Confirmed) << outcome.message;

  std::string instance_id;
  pid_t pid = -1;
  {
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
  EXPECT_EQ(f.desktop_log(), "[desktop] starting backend: " + (f.res() / "python/bin/python3").string() + " " +
                                 (f.res() / "backend/app/run_server.py").string() + "\n");

  // The running backend is recorded in the data folder until it has ended.
  std::string recorded = testing::read_file(f.data_dir() / kBackendRecord);
  EXPECT_NE(recorded.find("\"instance_id\":\"" + instance_id + "\""), std::string::npos);
  EXPECT_NE(recorded.find("\"pid\":" + std::to_string(pid)), std::string::npos);
  shutdown_backend(f.app->backend_state(), f.app->settings());
  EXPECT_FALSE(std::filesystem::exists(f.data_dir() / kBackendRecord));
}

TEST(BackendEnvironment, ListsTheVariablesInOrderAndTheBundleFolderOnlyWhenPresent) {
  testing::TempDir dir;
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
  EXPECT_EQ(env[7].second, "/d/cs2-quorvis.config.json");
  EXPECT_EQ(env[8].second, "/d/logs");

  std::filesystem::create_directory(dir.path() / "data");
  env = backend_environment(launch);
  ASSERT_EQ(env.size(), 11u);
  EXPECT_EQ(env.back(), std::make_pair(std::string("CS2_QUORVIS_BUNDLE_DATA_DIR"), (dir.path() / "data").string()));
}

TEST(MigrationMessage, FollowsTheExitCodeAndStandardError) {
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
    EXPECT_EQ(migration_failure_message(status, c.err), c.message);
  }
}

TEST_F(SupervisorTest, FailedStartsGiveTheirMessages) {
  auto& f = fixture();
  {
    SCOPED_TRACE("migration refused: the upgrade text is shown without the reinstall paragraph");
    testing::ScopedEnv code("STANDIN_MIGRATION_CODE", "3");
    StartupOutcome outcome = f.start();
    ASSERT_EQ(outcome.kind, Kind::Failed);
    EXPECT_EQ(startup_failure_text(outcome.message), outcome.message);
  }
  {
    SCOPED_TRACE("data folder cannot be created");
    testing::TempDir blocked;
    testing::write_file(blocked.path() / "CS2 Quorvis", "a file where the folder belongs");
    testing::ScopedEnv app_data("APPDATA", blocked.path().string());
    EXPECT_EQ(f.start().message, "无法创建应用数据目录 " + (blocked.path() / "CS2 Quorvis/data").string() +
                                     "：Not a directory (os error 20)");
  }
  {
    SCOPED_TRACE("missing migration script");
    std::filesystem::remove(f.res() / "backend/app/desktop_data_migration.py");
    StartupOutcome outcome = f.start();
    EXPECT_EQ(outcome.message,
              "未找到桌面数据迁移脚本：" + (f.res() / "backend/app/desktop_data_migration.py").string());
    EXPECT_EQ(startup_failure_text(outcome.message),
              outcome.message + "\n\n请重新安装完整安装包，或查看应用数据目录中的日志。");
  }
  {
    SCOPED_TRACE("no application-data folder");
    testing::ScopedEnv a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
    EXPECT_EQ(f.start().message, "Windows APPDATA 环境变量不存在");
  }
  {
    SCOPED_TRACE("missing entry script");
    std::filesystem::remove(f.res() / "backend/app/run_server.py");
    EXPECT_EQ(f.start().message, "未找到后端入口：" + (f.res() / "backend/app/run_server.py").string());
  }
  {
    SCOPED_TRACE("missing interpreter");
    std::filesystem::remove(f.res() / "python/bin/python3");
    EXPECT_EQ(f.start().message, "未找到 Python 运行时。已检查 " + (f.res() / "python/bin/python3").string() + "。");
  }
  {
    SCOPED_TRACE("no resource folder");
    f.app->resource_error = "gone";
    EXPECT_EQ(f.start().message, "无法解析安装资源目录：gone");
  }
}

TEST_F(SupervisorTest, BackendThatExitsDuringStartUpIsReported) {
  auto& f = fixture("exit-early");
  StartupOutcome outcome = f.start();
  ASSERT_EQ(outcome.kind, Kind::Failed);
  EXPECT_EQ(outcome.message, texts::kBackendExitedEarly);
  EXPECT_FALSE(f.app->backend_state().lock()->has_value());
}

TEST_F(SupervisorTest, ForeignServerFailsTheIdentityCheckAfterEveryAttempt) {
  auto& f = fixture("wrong-id");
  std::atomic<int> sleeps{0};
  f.settings().sleep = [&](std::chrono::milliseconds ms) {
    EXPECT_EQ(ms, std::chrono::milliseconds(100));
    ++sleeps;
    std::this_thread::sleep_for(std::chrono::milliseconds(sleeps < 20 ? 50 : 0));  // let the server come up
  };
  f.settings().poll_interval = std::chrono::milliseconds(100);
  f.rebuild_app();
  start_backend(*f.app);

  EXPECT_EQ(sleeps.load(), 120);
  auto dialogs = f.app->dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  const auto& dialog = dialogs[0];
  EXPECT_EQ(dialog.title, "CS2 Vantora — 后端启动失败");
  EXPECT_EQ(dialog.text, std::string(texts::kIdentityCheckFailed) + texts::kReinstallHint);
  EXPECT_EQ(dialog.icon, framework::DialogIcon::Error);
  EXPECT_EQ(f.app->exits(), std::vector<int32_t>{1});
  EXPECT_TRUE(f.app->backend_state().exit_approved);
  EXPECT_FALSE(f.app->backend_state().lock()->has_value());  // terminated and dropped
}

TEST_F(SupervisorTest, ShutdownDuringTheIdentityCheckEndsSilently) {
  auto& f = fixture("wrong-id");
  f.settings().sleep = [&](std::chrono::milliseconds) { shutdown_backend(f.app->backend_state(), f.app->settings()); };
  f.rebuild_app();
  start_backend(*f.app);
  EXPECT_TRUE(f.app->dialogs().empty());
  EXPECT_TRUE(f.app->exits().empty());
}

}  // namespace
}  // namespace corvane::shell
