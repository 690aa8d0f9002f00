// The dialogs a user sees: message boxes with one OK button (the shell's failure and refusal
// dialogs) or a few choices, and the open-file chooser. They are shown by the main thread,
// transient for the window and modal to it (the window's events keep running); a caller on
// another thread waits until the dialog is dismissed, or until the application closes and
// takes its dialogs away. A message also leaves its line on standard error, as the message
// boxes do.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "corvane/framework/app_handle.h"
#include "corvane/framework/main_thread.h"

namespace corvane::framework {

class Dialogs {
 public:
  // `parent` gives the main window to place dialogs over (nullptr when there is none).
  Dialogs(std::shared_ptr<MainThread> main, std::function<GtkWindow*()> parent);
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;

  // From any thread.
  void message(const std::string& title, const std::string& text, DialogIcon icon);
  // One button per label, the first the default: the index of the chosen one, or -1 when the
  // dialog was dismissed otherwise. From any thread but the main one.
  int ask(const std::string& title, const std::string& text, DialogIcon icon, const std::vector<std::string>& buttons);
  // The chooser for options {title, defaultPath, filters: [{name, extensions}], directory,
  // multiple}: null when cancelled, the path (the folder for `directory`), or the list of
  // paths for `multiple`. From any thread but the main one.
  Result<nlohmann::json> open_files(const nlohmann::json& options);

  // Dismisses every open dialog; its caller goes on as if the user had. On the main thread.
  void close_all();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// The chooser's answer for the chosen paths under `options`.
nlohmann::json chooser_answer(const std::vector<std::string>& chosen, const nlohmann::json& options);
// A case-insensitive glob for one extension: "dem" → "*.[dD][eE][mM]".
std::string extension_pattern(const std::string& extension);

}  // namespace corvane::framework
