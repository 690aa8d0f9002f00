// The window "main": a toolkit top-level window holding the web view, built from the window
// settings of the application context (title, size and minimum size, centred, without system
// frame, the application icon). Without a frame the page draws its own title bar: dragging
// goes through start_dragging, and the window's edges resize it. The web view shows only our
// origin at the top level; its scripts, the IPC handler and file drops are set up here.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "corvane/context/application_context.h"
#include "corvane/result.h"

namespace corvane::framework {

struct WindowEvents {
  // The window's own close (its frame or the window manager); the window stays until destroyed.
  std::function<void()> close_requested;
  // One message of the IPC handler: its text and the reply to answer it with (a reference is
  // held for the callee, which must unref it).
  std::function<void(std::string text, WebKitScriptMessageReply* reply)> ipc_message;
  // The page opens a file chooser; true when the callee answers it.
  std::function<bool(WebKitFileChooserRequest* request)> file_chooser;
};

struct WindowSetup {
  context::WindowConfig config;
  WebKitWebContext* web_context = nullptr;
  std::vector<std::string> init_scripts;  // run at the start of every document of our origin
  std::vector<unsigned char> icon_png;    // the application icon; empty for none
  WindowEvents events;
};

class MainWindow {
 public:
  static Result<std::unique_ptr<MainWindow>> open(WindowSetup setup);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  // Destroys the window and its web view.
  ~MainWindow();

  void load(const std::string& url);
  GtkWindow* window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

  void show();
  void unminimize();
  void focus();
  void minimize();
  void toggle_maximize();
  bool is_maximized() const;
  // Moves the window with the pointer while the button that went down in the page stays down;
  // a second request for the same press is already served.
  Status start_dragging();

  // Runs `body` as an async function in the page with `arguments` (a{sv}, floating refs are
  // taken); `done` gets the value as JSON text, or the error message.
  void call_page_function(const std::string& body, GVariant* arguments,
                          std::function<void(Result<std::string>)> done);

 private:
  explicit MainWindow(WindowSetup setup);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean on_ipc(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  static gboolean on_file_chooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  WindowSetup setup_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  GdkWindowState state_ = static_cast<GdkWindowState>(0);
  int reloads_after_crash_ = 0;
  struct Press {
    bool down = false;
    guint button = 0;
    int x_root = 0, y_root = 0;
    guint32 time = 0;
  } press_;
  std::optional<guint32> dragged_press_;  // the press a move drag began with
};

// Where a press at (x, y) inside a window of `width` × `height` starts a resize: the edge or
// corner within `border` pixels, or nothing.
std::optional<GdkWindowEdge> resize_edge_at(double x, double y, int width, int height, int border);

}  // namespace corvane::framework
