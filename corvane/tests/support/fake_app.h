// An application handle for tests: a fixed resource folder, dialogs and exit requests recorded
// instead of shown, a main window that is only a flag.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "corvane/framework/app_handle.h"
#include "corvane/platform/thread_set.h"
#include "corvane/shell/backend_state.h"
#include "corvane/shell/shell_settings.h"

namespace corvane::testing {

struct ShownDialog {
  std::string title;
  std::string text;
  framework::DialogIcon icon;
  std::vector<std::string> buttons;  // empty for a message with one OK button
};

class FakeApp : public framework::AppHandle {
 public:
  explicit FakeApp(std::filesystem::path res, shell::ShellSettings settings = {});

  Result<std::filesystem::path> resource_dir() override;
  void show_message_dialog(const std::string& title, const std::string& text, framework::DialogIcon icon) override;
  int ask(const std::string& title, const std::string& text, framework::DialogIcon icon,
          const std::vector<std::string>& buttons) override;
  void dismiss_dialogs() override;
  framework::Language interface_language() override { return language; }
  void request_exit(int32_t code) override;
  bool main_window_present() override;
  Status destroy_main_window() override;
  Status show_main_window() override { return ok(); }
  Status unminimize_main_window() override { return ok(); }
  Status focus_main_window() override { return ok(); }
  shell::BackendProcess& backend_state() override { return state_; }
  const shell::ShellSettings& settings() override { return settings_; }
  Status spawn_thread(std::function<void()> body) override { return threads_.spawn(std::move(body)); }
  // Waits for the threads the shell started (exit checks).
  bool join_threads(std::chrono::milliseconds limit) { return threads_.join_all(limit); }

  std::vector<ShownDialog> dialogs();
  std::vector<int32_t> exits();
  bool window_destroyed();
  // Waits until a dialog was shown or an exit requested (the exit check runs on a thread).
  bool wait_for_outcome(std::chrono::milliseconds limit);

  // Scripts the answers of ask(), in order; -1 once they run out.
  void answer_questions(std::vector<int> answers);
  int dismissals();

  std::optional<std::string> resource_error;
  std::atomic<framework::Language> language{framework::Language::Unknown};

 private:
  std::filesystem::path res_;
  shell::ShellSettings settings_;
  shell::BackendProcess state_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ShownDialog> dialogs_;
  std::vector<int32_t> exits_;
  std::deque<int> answers_;
  int dismissals_ = 0;
  bool window_ = true;
  platform::ThreadSet threads_;  // last: its threads may still use the members above
};

}  // namespace corvane::testing
