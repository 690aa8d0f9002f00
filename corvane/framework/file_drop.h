// Files dragged onto the window from other programs. The web view would hand the page such a
// drop without its files, so the drop is taken here: toolkit drag motion becomes page
// dragenter/dragover/dragleave events, and at the drop the page agent opens a file input that
// is answered with the dropped paths, then fires dragover and drop with those files. Drags
// that start inside the page stay with the web view.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace corvane::framework {

// The absolute paths of the local regular files among `uris` ("file://…"), in their order.
std::vector<std::string> local_files_from_uris(const std::vector<std::string>& uris);

class FileDrop {
 public:
  // Calls into the page: a function body and its arguments (a{sv}).
  using PageCall = std::function<void(const std::string& body, GVariant* arguments)>;

  FileDrop(WebKitWebView* view, PageCall call_page);
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;
  ~FileDrop();

  // The page's file chooser: answered with the paths of a drop waiting for its files; false
  // when none waits (the page's own file inputs get the usual chooser).
  bool answer_chooser(WebKitFileChooserRequest* request);

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info, guint time,
                      gpointer self);
  static gboolean on_leave_settled(gpointer self);

  struct Waiting {
    std::vector<std::string> paths;
    std::chrono::steady_clock::time_point since;
  };

  WebKitWebView* view_;
  PageCall call_page_;
  GdkDragContext* dropping_ = nullptr;
  int drop_x_ = 0, drop_y_ = 0;
  guint leave_timer_ = 0;
  std::deque<Waiting> waiting_;
};

}  // namespace corvane::framework
