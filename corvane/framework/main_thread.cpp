#include "corvane/framework/main_thread.h"

#include <glib.h>

#include <deque>
#include <mutex>

#include "corvane/shell/fatal.h"

namespace corvane::framework {

struct MainThread::Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> tasks;
  bool closed = false;
  bool scheduled = false;  // a drain source is attached to the loop
};

namespace {

using Queue = MainThread::Queue;

gboolean drain(gpointer data) {
  auto& queue = *static_cast<std::shared_ptr<Queue>*>(data);
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    batch.swap(queue->tasks);
    queue->scheduled = false;
  }
  for (auto& task : batch) {
    // Nothing may unwind into the toolkit's C frames: a failing task is reported and dropped.
    shell::run_thread_body(task);
  }
  return G_SOURCE_REMOVE;
}

void release(gpointer data) { delete static_cast<std::shared_ptr<Queue>*>(data); }

}  // namespace

MainThread::MainThread() : queue_(std::make_shared<Queue>()), id_(std::this_thread::get_id()) {}

MainThread::~MainThread() { close(); }

Status MainThread::post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(queue_->mutex);
  if (queue_->closed) return error("the application's event loop has ended");
  queue_->tasks.push_back(std::move(task));
  if (!queue_->scheduled) {
    queue_->scheduled = true;
    // An idle source is queued even when posted from the main thread itself, so a task never
    // runs inside the code that posted it.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drain, new std::shared_ptr<Queue>(queue_), release);
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
  }
  return ok();
}

void MainThread::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    queue_->closed = true;
    dropped.swap(queue_->tasks);
  }
  // `dropped` releases the tasks' captures here, outside the lock.
}

}  // namespace corvane::framework
