/*
 * Reports a message first as one line on standard error, then as a modal GTK dialog if a display
 * can be opened. Because the line comes first, it is there even when start_toolkit fails, and
 * while the dialog waits for the user. start_toolkit keeps its first outcome in toolkit_started,
 * so later calls do not try again.
 */
#include "corvane/platform/message_box.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace corvane::platform {

namespace {

bool toolkit_started = false;

}  // namespace

void write_box_line(std::string_view caption, std::string_view text, BoxIcon icon) {
  const char* kind = icon == BoxIcon::Warning ? "warning" : icon == BoxIcon::Error ? "error" : "info";
  std::string line(1, '[');
  line.append(caption).append("] ").append(kind).append(": ");
  // One line per box: line breaks of the text are shown as "\n".
  for (char c : text) {
    if (c == '\n') line += "\\n";
    else line.push_back(c);
  }
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool start_toolkit() {
  static std::once_flag once;
  // gtk_init_check reports a missing display by returning false, where gtk_init would end the
  // process.
  std::call_once(once, [] { toolkit_started = gtk_init_check(nullptr, nullptr); });
  return toolkit_started;
}

void show_message_box(std::string_view caption, std::string_view text, BoxIcon icon) {
  write_box_line(caption, text, icon);  // also kept in the terminal's or the session's log
  if (!start_toolkit()) return;
  GtkMessageType type = icon == BoxIcon::Warning ? GTK_MESSAGE_WARNING
                        : icon == BoxIcon::Error ? GTK_MESSAGE_ERROR
                                                 : GTK_MESSAGE_INFO;
  // A string_view need not end in a NUL, which the C strings passed to GTK must.
  std::string body(text);
  // The parameter is a printf format, so the text goes in through "%s"; a "%" in it would
  // otherwise be read as a conversion.
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", body.c_str());
  gtk_window_set_title(GTK_WINDOW(box), std::string(caption).c_str());
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  // Runs a nested main loop until the user answers; the dialog still exists afterwards and has to
  // be destroyed.
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);  // let the box leave the screen
}

}  // namespace corvane::platform
