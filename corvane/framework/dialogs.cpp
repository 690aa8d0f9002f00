#include "corvane/framework/dialogs.h"

#include <cctype>
#include <mutex>

#include "corvane/platform/message_box.h"

namespace corvane::framework {

using nlohmann::json;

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

std::string extension_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      pattern += '\\';
      pattern += c;
    } else {
      pattern += c;
    }
  }
  return pattern;
}

json chooser_answer(const std::vector<std::string>& chosen, const json& options) {
  if (chosen.empty()) return nullptr;
  if (options.value("multiple", false) && !options.value("directory", false)) return chosen;
  return chosen.front();
}

namespace {

struct MessageDone {
  std::promise<void> dismissed;
  bool answered = false;
  void answer() {
    if (!answered) dismissed.set_value();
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

}  // namespace

void Dialogs::message(const std::string& title, const std::string& text, DialogIcon icon) {
  platform::write_box_line(title, text, icon == DialogIcon::Error     ? platform::BoxIcon::Error
                                        : icon == DialogIcon::Warning ? platform::BoxIcon::Warning
                                                                      : platform::BoxIcon::Info);
  auto shared = shared_;
  auto build = [shared, title, text, icon]() {
    GtkWindow* parent = shared->parent ? shared->parent() : nullptr;
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(icon), GTK_BUTTONS_OK,
                                            "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title.c_str());
    gtk_window_set_position(GTK_WINDOW(box), parent ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    return box;
  };
  if (shared->main->is_current()) {
    GtkWidget* box = build();
    gtk_dialog_run(GTK_DIALOG(box));
    gtk_widget_destroy(box);
    return;
  }
  auto done = std::make_shared<MessageDone>();
  std::future<void> dismissed = done->dismissed.get_future();
  auto posted = shared->main->post([shared, build, done]() {
    GtkWidget* box = build();
    GObject* key = G_OBJECT(box);
    auto finish = [shared, key, box, done]() {
      if (done->answered) return;
      done->answer();
      shared->open.erase(key);
      gtk_widget_destroy(box);
    };
    shared->open[key] = finish;
    // Any answer (OK, Escape, the window's close) dismisses it.
    auto* handler = new std::function<void()>(finish);
    g_signal_connect_data(box, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer f) {
                            // A copy: destroying the dialog frees the connected one.
                            std::function<void()> run = *static_cast<std::function<void()>*>(f);
                            run();
                          }),
                          handler, [](gpointer f, GClosure*) { delete static_cast<std::function<void()>*>(f); },
                          static_cast<GConnectFlags>(0));
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
  });
  if (!posted) return;  // no event loop any more: nothing can be shown
  dismissed.wait();
}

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
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), shared->parent ? shared->parent() : nullptr,
        directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(files, options.value("multiple", false) && !directory);
    gtk_file_chooser_set_local_only(files, TRUE);
    if (options.contains("defaultPath") && options["defaultPath"].is_string()) {
      std::string start = options["defaultPath"];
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
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
  if (!posted) return posted.error();
  return chooser_answer(chosen.get(), options);
}

void Dialogs::close_all() {
  auto open = shared_->open;  // each finisher removes itself
  for (auto& [key, finish] : open) finish();
}

}  // namespace corvane::framework
