#include "corvane/platform/thread_set.h"

#include <system_error>

namespace corvane::platform {

ThreadSet::~ThreadSet() { join_all(std::chrono::seconds(10)); }

void ThreadSet::reap_finished() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (*it->finished) {
      if (it->thread.get_id() == std::this_thread::get_id()) it->thread.detach();
      else it->thread.join();
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

Status ThreadSet::spawn(std::function<void()> body) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  reap_finished();
  auto finished = std::make_shared<bool>(false);
  try {
    std::thread thread([state = state_, finished, body = std::move(body)]() mutable {
      body();
      body = nullptr;  // the body's captures go before the set may count it as finished
      std::lock_guard<std::mutex> done(state->mutex);
      *finished = true;
      state->changed.notify_all();
    });
    entries_.push_back(Entry{std::move(thread), finished});
  } catch (const std::system_error& e) {
    return error(e.what());
  }
  return ok();
}

bool ThreadSet::join_all(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  bool all = state_->changed.wait_for(lock, limit, [&] {
    for (const Entry& e : entries_)
      if (!*e.finished) return false;
    return true;
  });
  reap_finished();
  if (!all) {
    // Threads still running end on their own; they hold the shared state, not the set.
    for (Entry& e : entries_) e.thread.detach();
    entries_.clear();
  }
  return all;
}

}  // namespace corvane::platform
