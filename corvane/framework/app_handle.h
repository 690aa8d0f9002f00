// What the shell's logic asks of the application framework: its resource folder, message
// dialogs, the main window, exit requests and the managed backend state. The real application
// implements it; tests implement it with a recorder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "corvane/result.h"

namespace corvane::shell {
class BackendProcess;
struct ShellSettings;
}  // namespace corvane::shell

namespace corvane::framework {

enum class DialogIcon { Info, Warning, Error };

// The language the interface shows, as far as the shell can tell.
enum class Language { Unknown, Chinese, English };

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  virtual Result<std::filesystem::path> resource_dir() = 0;
  // A modal message dialog with one OK button; returns when it is dismissed. May be called
  // from any thread.
  virtual void show_message_dialog(const std::string& title, const std::string& text, DialogIcon icon) = 0;
  // The same with one button per label; gives the index of the chosen one, or -1 when the
  // dialog was dismissed otherwise (Escape, or the application closing).
  virtual int ask(const std::string& title, const std::string& text, DialogIcon icon,
                  const std::vector<std::string>& buttons) = 0;
  // Dismisses every open dialog, as if the user had.
  virtual void dismiss_dialogs() = 0;
  // The page's language; Unknown while no page could answer. Not on the main thread.
  virtual Language interface_language() = 0;
  // Asks the application to exit with `code`; the request passes the run-event handler.
  virtual void request_exit(int32_t code) = 0;

  // The window labelled "main" that carries a web view of the same label.
  virtual bool main_window_present() = 0;
  // Removes the main window without raising another close request.
  virtual Status destroy_main_window() = 0;
  virtual Status show_main_window() = 0;
  virtual Status unminimize_main_window() = 0;
  virtual Status focus_main_window() = 0;

  virtual shell::BackendProcess& backend_state() = 0;
  virtual const shell::ShellSettings& settings() = 0;

  // Runs `body` on a new thread the application waits for before it ends. An error when no
  // thread could be started.
  virtual Status spawn_thread(std::function<void()> body) = 0;
};

}  // namespace corvane::framework
