// The desktop application's parts that need no display: main-thread tasks, worker pools, the
// IPC script's credentials, dialog and drop helpers, the window's resize edges and the removal
// of what the web view's sandbox leaves behind.
#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <thread>

#include "corvane/framework/command_router.h"
#include "corvane/framework/dialogs.h"
#include "corvane/framework/file_drop.h"
#include "corvane/framework/ipc_script.h"
#include "corvane/framework/main_thread.h"
#include "corvane/framework/main_window.h"
#include "corvane/framework/sandbox_leftovers.h"
#include "corvane/framework/worker_pool.h"
#include "corvane/platform/thread_set.h"
#include "corvane/tests/support/test_env.h"

namespace corvane::framework {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs the default main context until `done` or two seconds pass.
void run_loop_until(const std::function<bool()>& done) {
  // Polls without blocking and gives up quietly at the deadline, so a caller must check its own
  // condition afterwards to notice a timeout.
  auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
}

// Tasks come from the loop's own thread, from a second thread and from inside a running task. The
// numbers they push show the order in which they ran, whatever thread posted them.
TEST(MainThread, RunsPostedTasksInOrderOnTheLoopNeverInsideThePoster) {
  MainThread main;
  std::vector<int> order;
  std::mutex mutex;
  bool ran_inside = false;
  ASSERT_TRUE(main.post([&] {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(1);
  }));
  std::thread other([&] {
    for (int i = 2; i <= 4; ++i) {
      (void)main.post([&, i] {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
      });
    }
  });
  // Joining here puts 2 to 4 in the queue before 5 is posted; without it the expected order would
  // depend on thread timing.
  other.join();
  // Posted by a task: it waits for the next turn of the loop.
  ASSERT_TRUE(main.post([&] {
    (void)main.post([&] {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(6);
    });
    // The lock is taken only after the inner post. Had post run its task at once, 6 would already
    // be in the list and ran_inside would turn true; holding the lock earlier would make that case
    // deadlock instead.
    std::lock_guard<std::mutex> lock(mutex);
    ran_inside = std::find(order.begin(), order.end(), 6) != order.end();
    order.push_back(5);
  }));
  EXPECT_TRUE(order.empty());  // nothing runs before the loop does
  run_loop_until([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return order.size() == 6;
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(ran_inside);
  EXPECT_TRUE(main.is_current());
}

TEST(MainThread, ClosingDropsQueuedTasksAndRefusesLaterOnes) {
  MainThread main;
  auto capture = std::make_shared<int>(7);
  bool ran = false;
  ASSERT_TRUE(main.post([capture, &ran] { ran = true; }));
  // One reference is the local pointer, the other is the copy held by the queued task.
  EXPECT_EQ(capture.use_count(), 2);
  main.close();
  EXPECT_EQ(capture.use_count(), 1);  // the dropped task let go of what it held
  auto refused = main.post([] {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text, "the application's event loop has ended");
  // The condition is never met, so the loop turns for the full two seconds and a task that
  // survived close() would get its chance to run.
  run_loop_until([] { return false; });
  EXPECT_FALSE(ran);
}

TEST(WorkerPool, RunsJobsInOrderAndRefusesBeyondItsQueue) {
  // One worker makes the order of the jobs predictable, and a queue of two makes the limit quick
  // to reach.
  WorkerPool pool(1, 2);
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false, started = false;
  std::vector<int> order;
  ASSERT_TRUE(pool.submit([&] {
    std::unique_lock<std::mutex> lock(mutex);
    started = true;
    changed.notify_all();
    // Waiting gives up the mutex while the worker stays occupied, so the test can lock it and fill
    // the queue behind this job.
    changed.wait(lock, [&] { return release; });
    order.push_back(1);
  }));
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The first job must have left the queue before the count starts. If it still sat there, it
    // would take one of the two places and only one more job would fit.
    changed.wait(lock, [&] { return started; });
  }
  // The busy worker holds the first job; two more fit the queue.
  int queued = 0;
  // The capture n is set before queued grows, so the accepted jobs carry 2 and 3. The third submit
  // is refused and ends the loop; the bound of 4 ends it if the pool refuses nothing.
  while (queued < 4 && pool.submit([&, n = queued + 2] {
    std::lock_guard<std::mutex> lock(mutex);
    order.push_back(n);
  })) {
    ++queued;
  }
  EXPECT_EQ(queued, 2);
  auto refused = pool.submit([] {});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text, "too many requests are waiting; try again");
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  std::vector<int> expected{1};
  for (int n = 2; n < queued + 2; ++n) expected.push_back(n);
  // Polls for at most about a second (200 times 5 ms). Running out of time is no failure here; the
  // comparison below then reports the missing jobs.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (order.size() == expected.size()) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(order, expected);
}

TEST(WorkerPool, StopWaitsABoundedTimeForABusyJob) {
  auto pool = std::make_unique<WorkerPool>(2, 8);
  std::atomic<bool> release{false}, started{false};
  ASSERT_TRUE(pool->submit([&] {
    started = true;
    while (!release) std::this_thread::sleep_for(1ms);
  }));
  while (!started) std::this_thread::sleep_for(1ms);
  auto begun = std::chrono::steady_clock::now();
  EXPECT_FALSE(pool->stop(100ms));  // the job is still running
  // The limit is far above the 100 ms asked for, so a slow machine passes while a stop that waits
  // for the job itself does not.
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 1s);
  EXPECT_FALSE(pool->submit([] {}).has_value());
  pool.reset();  // the busy worker keeps the pool's state; destroying the pool is safe
  // The job reads this flag by reference, so it is released and given time to return while the
  // flag still exists.
  release = true;
  std::this_thread::sleep_for(20ms);

  // The opposite case: all five jobs have counted themselves before stop is called, so the workers
  // have nothing left to hold them up and stop reports true.
  WorkerPool idle(2, 8);
  std::atomic<int> ran{0};
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(idle.submit([&] { ++ran; }));
  while (ran < 5) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(idle.stop(1s));
}

TEST(ThreadSet, WaitsForItsThreadsAndToleratesOnesThatOutliveTheWait) {
  platform::ThreadSet threads;
  std::atomic<int> ended{0};
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(threads.spawn([&] { ++ended; }));
  EXPECT_TRUE(threads.join_all(2s));
  EXPECT_EQ(ended, 3);

  // Shared ownership, unlike the plain counter above: the thread keeps its own reference, so the
  // flag outlives this function if the thread does.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto slow = std::make_unique<platform::ThreadSet>();
  ASSERT_TRUE(slow->spawn([release] {
    while (!*release) std::this_thread::sleep_for(1ms);
  }));
  EXPECT_FALSE(slow->join_all(50ms));
  // Destroying the set with a thread still running must not end the process, as destroying a
  // joinable std::thread would.
  slow.reset();
  *release = true;
  std::this_thread::sleep_for(20ms);
}

TEST(CommandRouter, KnowsTheThreadOfEachCommand) {
  CommandRouter router(context::PermissionSet({"plugin:window|minimize"}, {"main"}, {}, {}));
  auto none = [](const CommandCall&) -> CommandResult { return json(nullptr); };
  router.add_plugin_command("plugin:window|minimize", none, CommandThread::Main);
  router.add_shell_command("resolve_dropped_file_paths", none, CommandThread::Blocking);
  // No thread is named here, so this command shows the default, Dispatcher. A name that was not
  // registered gives the same answer rather than an error.
  router.add_shell_command("read_legacy_ui_state", none);
  EXPECT_EQ(router.thread_for("plugin:window|minimize"), CommandThread::Main);
  EXPECT_EQ(router.thread_for("resolve_dropped_file_paths"), CommandThread::Blocking);
  EXPECT_EQ(router.thread_for("read_legacy_ui_state"), CommandThread::Dispatcher);
  EXPECT_EQ(router.thread_for("no_such_command"), CommandThread::Dispatcher);
}

TEST(IpcScript, CarriesTheLaunchSecretAsAStringOnlyForOurOrigin) {
  std::string secret = make_ipc_secret();
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(make_ipc_secret(), secret);
  EXPECT_TRUE(constant_time_equals(secret, secret));
  // A shorter value, 63 characters against 64, must compare as unequal.
  EXPECT_FALSE(constant_time_equals(secret, secret.substr(1)));
  std::string other = secret;
  // Changes only the last character, and to a different one whatever it was: 'a' becomes 'b', all
  // others become 'a'. A comparison that stopped short of the end would miss it.
  other.back() = other.back() == 'a' ? 'b' : 'a';
  EXPECT_FALSE(constant_time_equals(secret, other));

  // The label holds a quote, which would end the script's string early if it were inserted as it
  // is. Only the script's text is examined; it is not run.
  std::string script = ipc_init_script(secret, "main\"</script>");
  EXPECT_NE(script.find("const SECRET = \"" + secret + "\";"), std::string::npos);
  EXPECT_NE(script.find(R"(const LABEL = "main\"</script>";)"), std::string::npos);  // escaped as JSON
  EXPECT_NE(script.find(R"(window.location.origin !== "corvane://localhost")"), std::string::npos);
}

TEST(FileDrop, KeepsTheLocalRegularFilesOfAUriList) {
  testing::TempDir dir;
  std::filesystem::path spaced = dir.path() / "My Match.dem";
  std::filesystem::path plain = dir.path() / "b.txt";
  testing::write_file(spaced, "x");
  testing::write_file(plain, "y");
  std::filesystem::create_directory(dir.path() / "folder");
  std::string base = "file://" + dir.path().string();
  std::vector<std::string> uris = {
      base + "/My%20Match.dem",      // escaped
      "https://example.com/a.dem",   // not a local file
      base + "/missing.dem",         // gone
      base + "/folder",              // a folder is no file
      "file://otherhost/etc/passwd",  // another machine's
      base + "/b.txt",
  };
  // Entries that do not qualify are left out without an error, and the rest keep the order of the
  // list, with %20 decoded to a space.
  EXPECT_EQ(local_files_from_uris(uris), (std::vector<std::string>{spaced.string(), plain.string()}));
  EXPECT_TRUE(local_files_from_uris({}).empty());
}

TEST(Dialogs, ChooserFiltersAndAnswers) {
  // File patterns match by case, so each letter becomes a pair: "dem" also finds A.DEM. Digits
  // stay as they are, and a character special to patterns, such as the star, is escaped to stand
  // for itself.
  EXPECT_EQ(extension_pattern("dem"), "*.[dD][eE][mM]");
  EXPECT_EQ(extension_pattern("mp4"), "*.[mM][pP]4");
  EXPECT_EQ(extension_pattern("a*b"), "*.[aA]\\*[bB]");

  std::vector<std::string> two = {"/d/a.dem", "/d/b.dem"};
  // An empty choice answers null even when several files were allowed. With "multiple" the answer
  // is an array, otherwise a single string; "directory" gives a single string even together with
  // "multiple".
  struct Case {
    json options;
    std::vector<std::string> chosen;
    json answer;
  } cases[] = {
      {json::object(), {}, nullptr},
      {json::object(), {"/d/a.dem"}, "/d/a.dem"},
      {{{"multiple", true}}, two, two},
      {{{"multiple", true}}, {}, nullptr},
      {{{"directory", true}}, {"/d"}, "/d"},
      {{{"directory", true}, {"multiple", true}}, {"/d"}, "/d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    EXPECT_EQ(chooser_answer(c.chosen, c.options), c.answer);
  }
}

TEST(MainWindow, EdgesOfAFramelessWindowResizeIt) {
  // The window is 1440 by 900 with a border of 6. Near one side gives that side, near two gives
  // the corner: x 1436 is within 6 of 1440, so it is east. The point 6,6 is already inside, as the
  // border covers 0 up to but not including 6.
  struct Case {
    double x, y;
    std::optional<GdkWindowEdge> edge;
  } cases[] = {
      {0, 0, GDK_WINDOW_EDGE_NORTH_WEST},  {1439, 0, GDK_WINDOW_EDGE_NORTH_EAST},
      {0, 899, GDK_WINDOW_EDGE_SOUTH_WEST}, {1439, 899, GDK_WINDOW_EDGE_SOUTH_EAST},
      {700, 2, GDK_WINDOW_EDGE_NORTH},     {700, 897, GDK_WINDOW_EDGE_SOUTH},
      {3, 400, GDK_WINDOW_EDGE_WEST},      {1436, 400, GDK_WINDOW_EDGE_EAST},
      {6, 6, std::nullopt},                {700, 18, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(resize_edge_at(c.x, c.y, 1440, 900, 6), c.edge);
  }
}


TEST(SandboxLeftovers, OurOwnAndThoseOfEndedProcessesGoOthersStay) {
  testing::TempDir dir;
  std::filesystem::path folder = dir.path() / ".flatpak";
  // Yields a process id that has just ended. The child leaves through _exit so that it runs none
  // of the test program's exit handlers, and it is waited for because an unreaped child would
  // still count as existing.
  pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  // The parent serves as another process that is still running while the test does.
  pid_t own = ::getpid(), running = ::getppid();
  auto make = [&](const std::string& name) {
    std::filesystem::create_directories(folder / name);
    testing::write_file(folder / name / "bwrapinfo.json", "{}");
  };
  // Folders named webkit-, a process id and a number are candidates. Both of our own and the ended
  // process's "-2" go; the running parent's stays, as do names with no numeric id, no final number
  // or another prefix.
  for (const std::string& name :
       std::vector<std::string>{"webkit-" + std::to_string(own) + "-4", "webkit-" + std::to_string(own) + "-11",
        "webkit-" + std::to_string(ended) + "-2", "webkit-" + std::to_string(running) + "-3", "webkit-abc-1",
        "webkit-" + std::to_string(ended) + "-", "org.other.App"})
    make(name);
  // The name fits an ended process, but this is a regular file, and only folders are removed.
  testing::write_file(folder / ("webkit-" + std::to_string(ended) + "-9"), "a file, not a folder");

  remove_sandbox_leftovers(folder, own);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  // A directory is listed in no particular order, so both lists are sorted before they are
  // compared.
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {"org.other.App", "webkit-" + std::to_string(ended) + "-",
                                       "webkit-" + std::to_string(ended) + "-9", "webkit-" + std::to_string(running) + "-3",
                                       "webkit-abc-1"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);

  // Once nothing is left the folder itself goes.
  for (const auto& name : expected) std::filesystem::remove_all(folder / name);
  // Our own entry is now the only one. Removing it empties the folder, which the earlier call had
  // to keep because other entries remained.
  make("webkit-" + std::to_string(own) + "-1");
  remove_sandbox_leftovers(folder, own);
  EXPECT_FALSE(std::filesystem::exists(folder));
  remove_sandbox_leftovers(folder, own);  // nothing there: nothing happens
}

}  // namespace
}  // namespace corvane::framework
