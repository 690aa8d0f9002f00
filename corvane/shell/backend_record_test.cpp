#include "corvane/shell/backend_record.h"

#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "corvane/platform/child_process.h"
#include "corvane/platform/process_table.h"
#include "corvane/shell/instance_id.h"
#include "corvane/tests/support/test_env.h"

namespace corvane::shell {
namespace {

using namespace std::chrono_literals;

// A backend stand-in carrying `instance_id` that starts a child in a session of its own, as a
// tool the backend runs in the background would: killing the backend's group misses it.
platform::ChildProcess start_family(const std::string& instance_id, const std::filesystem::path& child_pid_file) {
  platform::SpawnSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", "setsid sleep 60 & echo $! > '" + child_pid_file.string() + "'; exec sleep 60"};
  spec.env = {{"CS2_QUORVIS_INSTANCE_ID", instance_id}};
  auto child = platform::spawn(spec);
  EXPECT_TRUE(child.has_value());
  for (int i = 0; i < 200 && testing::read_file(child_pid_file).empty(); ++i) std::this_thread::sleep_for(5ms);
  return std::move(*child);
}

TEST(BackendRecord, StartAfterAKilledShellEndsEveryProcessOfTheOldBackend) {
  testing::TempDir dir;
  std::string old_id = make_instance_id();
  platform::ChildProcess backend = start_family(old_id, dir.path() / "child.pid");
  pid_t detached = std::stoi(testing::read_file(dir.path() / "child.pid"));
  // Another program's process that only happens to share nothing but the variable's name.
  std::string other_id = make_instance_id();
  platform::ChildProcess unrelated = start_family(other_id, dir.path() / "other.pid");

  record_backend(dir.path(), backend.pid(), old_id);
  auto record = nlohmann::json::parse(testing::read_file(dir.path() / kBackendRecord));
  EXPECT_EQ(record["pid"], backend.pid());
  EXPECT_EQ(record["instance_id"], old_id);

  EXPECT_EQ(end_stale_backend(dir.path()), 2);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kBackendRecord));
  auto status = backend.wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->signaled);
  EXPECT_FALSE(platform::process_running(detached));
  EXPECT_TRUE(platform::processes_with_environment("CS2_QUORVIS_INSTANCE_ID=" + old_id).empty());

  EXPECT_TRUE(unrelated.try_wait()->has_value() == false);
  EXPECT_EQ(end_backend_processes(other_id, 2s), 2);
  (void)unrelated.wait();
}

TEST(BackendRecord, MissingOrBrokenRecordsEndNothing) {
  testing::TempDir dir;
  EXPECT_EQ(end_stale_backend(dir.path()), 0);
  testing::write_file(dir.path() / kBackendRecord, "{not json");
  EXPECT_EQ(end_stale_backend(dir.path()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / kBackendRecord));
  // A record of a backend that ended long ago: its id matches no process.
  record_backend(dir.path(), 1, "1-1");
  EXPECT_EQ(end_stale_backend(dir.path()), 0);
  EXPECT_EQ(end_backend_processes("", 1s), 0);
}

}  // namespace
}  // namespace corvane::shell
