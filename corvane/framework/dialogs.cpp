/*
 * Shows GTK dialogs on the main thread and carries their answers back to waiting callers through
 * promises. A call posts a task that builds the dialog, registers a finisher in the shared map and
 * connects the same finisher to the response signal. The finisher answers the promise, removes the
 * map entry and destroys the dialog, whether the user or close_all triggers it. The exception is a
 * message shown from the main thread itself, which runs a nested loop.
 */
#include "corvane/framework/dialogs.h"

#include <cctype>
#include <mutex>

#include "corvane/platform/message_box.h"

namespace corvane::framework {

using nlohmann::json;

// Held by shared_ptr and captured by the posted tasks and finishers, so it outlives the Dialogs
// object for as long as one of them remains.
struct Dialogs::Shared {
  std::shared_ptr<MainThread> main;
  std::function<GtkWindow*()> parent;
  // Open dialogs (main thread only) and how each ends when taken away.
  std::map<GObject*, std::function<void()>> open;
};

Dialogs::Dialogs(std::shared_ptr<MainThread> main, std::function<GtkWindow*()> parent)
    : shared_(std::make_shared<Shared>()) {
  shared_->main = std::move(main);
  shared_->parent = std::move(parent);
}

// Letters become a pair of both cases, glob characters are escaped and the rest is copied: "mp4"
// gives "*.[mM][pP]4".
std::string extension_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    // isalpha and the case functions are undefined for negative values, which a plain char can
    // hold for bytes above 127.
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // Without the backslash these would act as wildcards or open a character set instead of
      // matching themselves.
      pattern += '\\';
      pattern += c;
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// An empty choice is null in every mode, even for multiple, so a list is never empty. With both
// directory and multiple set, directory wins and a single path is returned.
json chooser_answer(const std::vector<std::string>& chosen, const json& options) {
  if (chosen.empty()) return nullptr;
  if (options.value("multiple", false) && !options.value("directory", false)) return chosen;
  return chosen.front();
}

namespace {

// A promise throws when set twice, so the flag lets only the first response through. It needs no
// lock because the finishers that use it run on the main thread.
struct Answered {
  std::promise<int> chosen;
  bool answered = false;
  void answer(int response) {
    if (!answered) chosen.set_value(response);
    answered = true;
  }
};

GtkMessageType message_type(DialogIcon icon) {
  switch (icon) {
    case DialogIcon::Error:
      return GTK_MESSAGE_ERROR;
    case DialogIcon::Warning:
      return GTK_MESSAGE_WARNING;
    case DialogIcon::Info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

platform::BoxIcon box_icon(DialogIcon icon) {
  return icon == DialogIcon::Error     ? platform::BoxIcon::Error
         : icon == DialogIcon::Warning ? platform::BoxIcon::Warning
                                       : platform::BoxIcon::Info;
}

// A message dialog over the window: transient for it and modal, so it stays in front of the
// window and the window takes no input while it is up. Buttons answer their index; with no
// labels there is the toolkit's own OK button.
GtkWidget* build_message(GtkWindow* parent, const std::string& title, const std::string& text, DialogIcon icon,
                         const std::vector<std::string>& buttons) {
  auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  // The text goes in as an argument of "%s", so percent signs in it are shown and not read as
  // format directives.
  GtkWidget* box = gtk_message_dialog_new(parent, flags, message_type(icon), buttons.empty() ? GTK_BUTTONS_OK : GTK_BUTTONS_NONE,
                                          "%s", text.c_str());
  // Each button's response id is its index, which lets the answer be returned without a lookup
  // table. GTK's predefined responses are negative and cannot collide with an index.
  for (size_t i = 0; i < buttons.size(); ++i) gtk_dialog_add_button(GTK_DIALOG(box), buttons[i].c_str(), static_cast<gint>(i));
  gtk_dialog_set_default_response(GTK_DIALOG(box), buttons.empty() ? GTK_RESPONSE_OK : 0);
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  gtk_window_set_position(GTK_WINDOW(box), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  return box;
}

// Any response counts: a button's index, or a negative one for Escape, the dialog's close or
// the application taking it away.
int answer_of(gint response) { return response >= 0 ? response : -1; }

}  // namespace

// Blocks until the posted dialog is finished. On the main thread it would wait for a task that
// only this thread can run.
int Dialogs::ask(const std::string& title, const std::string& text, DialogIcon icon,
                 const std::vector<std::string>& buttons) {
  platform::write_box_line(title, text, box_icon(icon));
  auto shared = shared_;
  auto done = std::make_shared<Answered>();
  std::future<int> chosen = done->chosen.get_future();
  auto posted = shared->main->post([shared, title, text, icon, buttons, done]() {
    GtkWidget* box = build_message(shared->parent ? shared->parent() : nullptr, title, text, icon, buttons);
    GObject* key = G_OBJECT(box);
    auto finish = [shared, key, box, done](int response) {
      // A second trigger must stop here, since by then the dialog is destroyed and box no longer
      // points to a live widget.
      if (done->answered) return;
      done->answer(response);
      shared->open.erase(key);
      gtk_widget_destroy(box);
    };
    shared->open[key] = [finish] { finish(-1); };
    // The signal takes a raw pointer, so the finisher lives on the heap and the closure's destroy
    // notifier deletes it when the handler is disconnected.
    auto* handler = new std::function<void(int)>(finish);
    g_signal_connect_data(box, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer f) {
                            // A copy: destroying the dialog frees the connected one.
                            std::function<void(int)> run = *static_cast<std::function<void(int)>*>(f);
                            // With three buttons the responses 0, 1 and 2 pass through, while
                            // closing the window gives a negative id and so -1.
                            run(answer_of(response));
                          }),
                          handler, [](gpointer f, GClosure*) { delete static_cast<std::function<void(int)>*>(f); },
                          static_cast<GConnectFlags>(0));
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
  });
  if (!posted) return -1;  // no event loop any more: nothing can be shown
  return chosen.get();
}

void Dialogs::message(const std::string& title, const std::string& text, DialogIcon icon) {
  // Off the main thread the blocking path serves, with the OK response ignored. On the main thread
  // that wait would never end, so gtk_dialog_run handles events in a nested loop until a response
  // comes.
  if (!shared_->main->is_current()) {
    (void)ask(title, text, icon, {});
    return;
  }
  // The other branch gets its line from ask(), so a message is written once on either path.
  platform::write_box_line(title, text, box_icon(icon));
  GtkWidget* box = build_message(shared_->parent ? shared_->parent() : nullptr, title, text, icon, {});
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
}

// Works like ask() but answers with a list of paths, where an empty list stands for a cancelled
// dialog.
Result<json> Dialogs::open_files(const json& options) {
  auto shared = shared_;
  struct ChooserDone {
    std::promise<std::vector<std::string>> chosen;
    bool answered = false;
    void answer(std::vector<std::string> paths) {
      if (!answered) chosen.set_value(std::move(paths));
      answered = true;
    }
  };
  auto done = std::make_shared<ChooserDone>();
  auto chosen = done->chosen.get_future();
  auto posted = shared->main->post([shared, options, done]() {
    bool directory = options.value("directory", false);
    std::string title = options.contains("title") && options["title"].is_string() ? options["title"].get<std::string>() : "";
    // A native chooser is a plain object and not a widget, so the creator owns a reference that
    // the finisher has to release. Null labels select the toolkit's defaults.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), shared->parent ? shared->parent() : nullptr,
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(files, options.value("multiple", false) && !directory);
    // Keeps the choice to files that have a local path, as the answer is read back as file names
    // and not URIs.
    gtk_file_chooser_set_local_only(files, TRUE);
    if (options.contains("defaultPath") && options["defaultPath"].is_string()) {
      std::string start = options["defaultPath"];
      // An existing folder is opened; other non-empty text is taken as a file to preselect.
      if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(files, start.c_str());
      else if (!start.empty()) gtk_file_chooser_set_filename(files, start.c_str());
    }
    if (!directory && options.contains("filters") && options["filters"].is_array()) {
      for (const json& filter : options["filters"]) {
        if (!filter.is_object() || !filter.contains("extensions") || !filter["extensions"].is_array()) continue;
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.value("name", std::string()).c_str());
        for (const json& ext : filter["extensions"]) {
          if (!ext.is_string()) continue;
          std::string e = ext;
          // "*" must bypass extension_pattern, which would escape it into a pattern for files
          // whose extension is a literal star.
          gtk_file_filter_add_pattern(gtk_filter, e == "*" ? "*" : extension_pattern(e).c_str());
        }
        gtk_file_chooser_add_filter(files, gtk_filter);
      }
    }
    GObject* key = G_OBJECT(chooser);
    auto finish = [shared, key, chooser, done](bool accepted) {
      if (done->answered) return;
      std::vector<std::string> paths;
      if (accepted) {
        // Read before the chooser is destroyed. The caller owns both the list and every string in
        // it, hence the two kinds of free.
        GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
        for (GSList* n = names; n; n = n->next) {
          paths.emplace_back(static_cast<char*>(n->data));
          g_free(n->data);
        }
        g_slist_free(names);
      }
      done->answer(std::move(paths));
      shared->open.erase(key);
      gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(chooser));
      // Dropping the reference can free the connected handler, which is why the signal callback
      // runs a copy of it.
      g_object_unref(chooser);
    };
    shared->open[key] = [finish] { finish(false); };
    auto* handler = new std::function<void(bool)>(finish);
    g_signal_connect_data(chooser, "response", G_CALLBACK(+[](GtkNativeDialog*, gint response, gpointer f) {
                            std::function<void(bool)> run = *static_cast<std::function<void(bool)>*>(f);
                            run(response == GTK_RESPONSE_ACCEPT);
                          }),
                          handler, [](gpointer f, GClosure*) { delete static_cast<std::function<void(bool)>*>(f); },
                          static_cast<GConnectFlags>(0));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    // Showing returns at once; the answer arrives later through the response signal.
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
  if (!posted) return posted.error();
  return chooser_answer(chosen.get(), options);
}

void Dialogs::close_all() {
  // Erasing from the map being walked would invalidate the loop's iterator. The copy also keeps
  // each function alive while its own entry is removed.
  auto open = shared_->open;  // each finisher removes itself
  for (auto& [key, finish] : open) finish();
}

}  // namespace corvane::framework
