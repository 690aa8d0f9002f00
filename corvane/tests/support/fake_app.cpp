/*
 * Stands in for the application the shell drives, by recording its calls instead of showing
 * anything. The shell may call from its own threads while the test reads, so the records, scripted
 * answers and window flag share one mutex, and readers get copies. New dialogs and exit requests
 * also signal a condition variable, which wait_for_outcome sleeps on.
 */
#include "corvane/tests/support/fake_app.h"

namespace corvane::testing {

FakeApp::FakeApp(std::filesystem::path res, shell::ShellSettings settings)
    : res_(std::move(res)), settings_(std::move(settings)) {}

Result<std::filesystem::path> FakeApp::resource_dir() {
  if (resource_error) return error(*resource_error);
  return res_;
}

void FakeApp::show_message_dialog(const std::string& title, const std::string& text, framework::DialogIcon icon) {
  std::lock_guard<std::mutex> lock(mutex_);
  dialogs_.push_back({title, text, icon, {}});
  changed_.notify_all();
}

int FakeApp::ask(const std::string& title, const std::string& text, framework::DialogIcon icon,
                 const std::vector<std::string>& buttons) {
  std::lock_guard<std::mutex> lock(mutex_);
  dialogs_.push_back({title, text, icon, buttons});
  changed_.notify_all();
  // A question is recorded even when no answer is left, and it does not block. With answers 1 and
  // 0 scripted, three calls return 1, 0 and -1.
  if (answers_.empty()) return -1;
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void FakeApp::dismiss_dialogs() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++dismissals_;
}

void FakeApp::answer_questions(std::vector<int> answers) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces answers left over from an earlier script rather than adding to them.
  answers_.assign(answers.begin(), answers.end());
}

int FakeApp::dismissals() {
  std::lock_guard<std::mutex> lock(mutex_);
  return dismissals_;
}

void FakeApp::request_exit(int32_t code) {
  std::lock_guard<std::mutex> lock(mutex_);
  exits_.push_back(code);
  changed_.notify_all();
}

bool FakeApp::main_window_present() {
  std::lock_guard<std::mutex> lock(mutex_);
  return window_;
}

Status FakeApp::destroy_main_window() {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = false;
  return ok();
}

std::vector<ShownDialog> FakeApp::dialogs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return dialogs_;
}

std::vector<int32_t> FakeApp::exits() {
  std::lock_guard<std::mutex> lock(mutex_);
  return exits_;
}

bool FakeApp::window_destroyed() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !window_;
}

bool FakeApp::wait_for_outcome(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition looks at the records, not at the signal, so an outcome that came before the wait
  // returns true at once. The records are not cleared, so an earlier dialog also satisfies a later
  // wait. False means the limit passed with neither.
  return changed_.wait_for(lock, limit, [&] { return !dialogs_.empty() || !exits_.empty(); });
}

}  // namespace corvane::testing
