/*
 * Turns a file drag from another program into calls on the page agent and holds the dropped paths
 * until the page asks for files. GTK signals on the web view drive it: motion reports a position,
 * leave starts a short timer, drop requests the URI list, and the data handler filters that list
 * and calls the page. The paths wait in a queue that answer_chooser takes from the front. No lock
 * guards this state, so calls belong on the thread that runs the toolkit's loop.
 */
#include "corvane/framework/file_drop.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "corvane/framework/page_agent_script.h"

namespace corvane::framework {

namespace {

// Age limit of a queued drop. Older entries are discarded before the queue is read or extended, so
// a drop whose file input never opened does not answer an unrelated chooser much later.
constexpr auto kChooserWait = std::chrono::seconds(5);

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// A drag from another program that carries a URI list.
bool is_outside_uri_drag(GdkDragContext* context) {
  // GTK knows the source widget only for drags that began in this process.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  }
  return false;
}

// The result is a floating variant, left for the call that receives it to take over. Its keys are
// the names under which the script body sees the values.
GVariant* point(gint x, gint y) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "x", g_variant_new_double(x));
  g_variant_builder_add(&builder, "{sv}", "y", g_variant_new_double(y));
  return g_variant_builder_end(&builder);
}

// For "dragLeave()" the body ends in "?.dragLeave();", so a page without the agent yields
// undefined instead of throwing.
std::string agent(const char* call) { return std::string("return globalThis.") + kPageAgentGlobal + "?." + call + ";"; }

}  // namespace

std::vector<std::string> local_files_from_uris(const std::vector<std::string>& uris) {
  std::vector<std::string> paths;
  for (const std::string& uri : uris) {
    gchar* host = nullptr;
    gchar* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    // A file of another machine is no path here.
    bool local = !host || g_ascii_strcasecmp(host, "localhost") == 0 || g_ascii_strcasecmp(host, g_get_host_name()) == 0;
    g_free(host);
    if (!path || !local) {
      g_free(path);
      continue;
    }
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is kept, while folders and missing
    // files are left out.
    if (g_path_is_absolute(path) && ::stat(path, &info) == 0 && S_ISREG(info.st_mode)) paths.emplace_back(path);
    g_free(path);
  }
  return paths;
}

FileDrop::FileDrop(WebKitWebView* view, PageCall call_page) : view_(view), call_page_(std::move(call_page)) {
  g_object_ref(view_);
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_data), this);
}

FileDrop::~FileDrop() {
  // The timer and the signal handlers hold a plain pointer to this object, so both must be gone
  // before it is.
  if (leave_timer_) g_source_remove(leave_timer_);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_object_unref(view_);
}

gboolean FileDrop::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  if (!is_outside_uri_drag(context)) return FALSE;  // the web view's own handling
  // The pointer came back before the leave settled, so the page must not hear of a leave.
  if (self->leave_timer_) {
    g_source_remove(self->leave_timer_);
    self->leave_timer_ = 0;
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  self->call_page_(agent("dragOver(x, y)"), point(x, y));
  return TRUE;
}

void FileDrop::on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  if (!is_outside_uri_drag(context)) return;
  // The toolkit leaves the widget just before a drop too: the page hears of it only when no
  // drop follows.
  if (!self->leave_timer_) self->leave_timer_ = g_timeout_add(100, on_leave_settled, self);
}

gboolean FileDrop::on_leave_settled(gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten here; a later
  // g_source_remove would otherwise name a dead source.
  self->leave_timer_ = 0;
  self->call_page_(agent("dragLeave()"), nullptr);
  return G_SOURCE_REMOVE;
}

gboolean FileDrop::on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  if (!is_outside_uri_drag(context)) return FALSE;
  if (self->leave_timer_) {
    g_source_remove(self->leave_timer_);
    self->leave_timer_ = 0;
  }
  // Marks the drag whose data is requested below; on_data ignores every other context. The
  // position is kept for on_data, which passes it to the page.
  self->dropping_ = context;
  self->drop_x_ = x;
  self->drop_y_ = y;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void FileDrop::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint,
                       guint time, gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  if (context != self->dropping_) return;
  self->dropping_ = nullptr;
  // Keeps the web view's own handler from processing the same data.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  std::vector<std::string> uris;
  if (gchar** list = gtk_selection_data_get_uris(selection)) {
    for (gchar** uri = list; *uri; ++uri) uris.emplace_back(*uri);
    g_strfreev(list);
  }
  std::vector<std::string> paths = local_files_from_uris(uris);
  // The drop counts as successful only if a usable file remains. FALSE tells the source not to
  // delete its originals.
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  if (paths.empty()) {
    // The page has seen dragOver calls and needs an end to them even though nothing was dropped
    // for it.
    self->call_page_(agent("dragLeave()"), nullptr);
    return;
  }
  auto now = std::chrono::steady_clock::now();
  while (!self->waiting_.empty() && now - self->waiting_.front().since > kChooserWait) self->waiting_.pop_front();
  // Queued before the page is called, because that call leads to the chooser request answered from
  // this queue.
  self->waiting_.push_back({paths, now});
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "x", g_variant_new_double(self->drop_x_));
  g_variant_builder_add(&builder, "{sv}", "y", g_variant_new_double(self->drop_y_));
  g_variant_builder_add(&builder, "{sv}", "paths", g_variant_new_string(nlohmann::json(paths).dump().c_str()));
  self->call_page_(agent("drop(x, y, JSON.parse(paths))"), g_variant_builder_end(&builder));
}

bool FileDrop::answer_chooser(WebKitFileChooserRequest* request) {
  auto now = std::chrono::steady_clock::now();
  while (!waiting_.empty() && now - waiting_.front().since > kChooserWait) waiting_.pop_front();
  if (waiting_.empty()) return false;
  // Moved out before the pop, so the strings outlive the pointers gathered in `list`, which must
  // end with a null.
  std::vector<std::string> paths = std::move(waiting_.front().paths);
  waiting_.pop_front();
  std::vector<const gchar*> list;
  for (const std::string& p : paths) list.push_back(p.c_str());
  list.push_back(nullptr);
  webkit_file_chooser_request_select_files(request, list.data());
  return true;
}

}  // namespace corvane::framework
