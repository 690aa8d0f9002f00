/*
 * Builds a GTK window around one web view and links the toolkit's signals to static handlers that
 * receive the MainWindow as their data pointer. open works from the inside out: the content
 * manager with scripts and IPC handler, then the view that uses it, then the window. IPC messages,
 * chooser requests and close requests go out through the callbacks in setup_.events, while press_
 * and state_ remember what dragging and edge resizing need. Calls into the page go through
 * call_page_function and report to a callback later. The destructor disconnects the handlers
 * first, since they hold a plain pointer.
 */
#include "corvane/framework/main_window.h"

#include "corvane/framework/ipc_script.h"

namespace corvane::framework {

namespace {

// Width of the strip along each edge of an undecorated window in which a press starts a resize.
constexpr int kResizeBorder = 6;

// The application icon at the sizes desktops ask for, from one PNG; a monochrome or unreadable
// image gives no icon.
GList* icon_list(const std::vector<unsigned char>& png) {
  if (png.empty()) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return nullptr;
  GdkPixbuf* image = nullptr;
  if (gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
    // This pointer is borrowed from the loader, which is why the loader is released only after the
    // scaling.
    image = gdk_pixbuf_loader_get_pixbuf(loader);
  }
  GList* icons = nullptr;
  if (image && gdk_pixbuf_get_n_channels(image) >= 3 && gdk_pixbuf_get_bits_per_sample(image) == 8) {
    // Both branches give a reference of our own, so the single unref below fits either case.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(image) ? GDK_PIXBUF(g_object_ref(image)) : gdk_pixbuf_add_alpha(image, FALSE, 0, 0, 0);
    for (int size : {16, 32, 48, 64, 128, 256}) {
      // Each icon is square whatever the shape of the source image. The list owns the scaled
      // images, and the caller frees them with it.
      icons = g_list_append(icons, gdk_pixbuf_scale_simple(rgba, size, size, GDK_INTERP_BILINEAR));
    }
    g_object_unref(rgba);
  }
  g_object_unref(loader);
  return icons;
}

bool is_our_origin(const char* uri) {
  std::string prefix = std::string(kPageOrigin) + "/";
  return uri && std::string_view(uri).substr(0, prefix.size()) == prefix;
}

}  // namespace

// Coordinates count from the top left corner. Corners are tested before sides, because a point in
// a corner also lies on two sides. With 800 by 600 and a border of 6, the point (797, 3) is right
// since 797 >= 794 and top since 3 < 6, so it gives north-east; (400, 3) gives north and (400,
// 300) gives nothing.
std::optional<GdkWindowEdge> resize_edge_at(double x, double y, int width, int height, int border) {
  bool left = x < border, right = x >= width - border, top = y < border, bottom = y >= height - border;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

MainWindow::MainWindow(WindowSetup setup) : setup_(std::move(setup)) {}

Result<std::unique_ptr<MainWindow>> MainWindow::open(WindowSetup setup) {
  // Owned from the start, so an early error return runs the destructor, which copes with members
  // not yet created.
  std::unique_ptr<MainWindow> self(new MainWindow(std::move(setup)));
  const context::WindowConfig& config = self->setup_.config;
  // Stays valid when the unique_ptr is returned, because only the pointer moves and not the
  // object.
  gpointer data = self.get();

  self->content_ = webkit_user_content_manager_new();
  // The scripts run only in top-level documents that match this pattern, before the page's own
  // scripts. It covers the same addresses as is_our_origin.
  const char* allowed[] = {"corvane://localhost/*", nullptr};
  for (const std::string& source : self->setup_.init_scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
    webkit_user_content_manager_add_script(self->content_, script);
    webkit_user_script_unref(script);
  }
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(self->content_, kIpcHandlerName, nullptr))
    return error("the web view refused the IPC message handler");
  // The detail after "::" limits the handler to messages sent under this name.
  std::string signal = std::string("script-message-with-reply-received::") + kIpcHandlerName;
  g_signal_connect(self->content_, signal.c_str(), G_CALLBACK(on_ipc), data);

  // The context and the content manager can be set only at construction, hence g_object_new.
  // Scripts and message handler are already in place, so the first page loaded has them.
  self->view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", self->setup_.web_context,
                                             "user-content-manager", self->content_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(self->view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // CORVANE_PAGE_CONSOLE=1 copies the page's console to standard output, for developers.
  const char* console = g_getenv("CORVANE_PAGE_CONSOLE");
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, console && std::string_view(console) == "1");
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, TRUE);
  g_signal_connect(self->view_, "decide-policy", G_CALLBACK(on_decide_policy), data);
  g_signal_connect(self->view_, "create", G_CALLBACK(on_create), data);
  g_signal_connect(self->view_, "run-file-chooser", G_CALLBACK(on_file_chooser), data);
  g_signal_connect(self->view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), data);
  g_signal_connect(self->view_, "button-press-event", G_CALLBACK(on_button_press), data);
  g_signal_connect(self->view_, "button-release-event", G_CALLBACK(on_button_release), data);

  self->window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // A reference of our own keeps the pointer valid through gtk_widget_destroy in the destructor.
  g_object_ref_sink(self->window_);
  gtk_window_set_title(self->window_, config.title.c_str());
  gtk_window_set_role(self->window_, config.label.c_str());
  gtk_window_set_default_size(self->window_, config.width, config.height);
  if (config.min_width > 0 || config.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = config.min_width;
    hints.min_height = config.min_height;
    gtk_window_set_geometry_hints(self->window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (config.center) gtk_window_set_position(self->window_, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(self->window_, config.decorations);
  gtk_window_set_resizable(self->window_, config.resizable);
  gtk_window_set_deletable(self->window_, config.closable);
  gtk_window_set_keep_above(self->window_, config.always_on_top);
  if (GList* icons = icon_list(self->setup_.icon_png)) {
    gtk_window_set_icon_list(self->window_, icons);
    // The window holds its own references to the icons, so ours are released here.
    g_list_free_full(icons, g_object_unref);
  }
  g_signal_connect(self->window_, "delete-event", G_CALLBACK(on_delete), data);
  g_signal_connect(self->window_, "window-state-event", G_CALLBACK(on_window_state), data);
  // The container takes over the view's floating reference. From here the view belongs to the
  // window, and the destructor releases no reference to it.
  gtk_container_add(GTK_CONTAINER(self->window_), GTK_WIDGET(self->view_));
  // Requested before the window is shown, so that it can first appear in this state.
  if (config.maximized) gtk_window_maximize(self->window_);
  if (config.fullscreen) gtk_window_fullscreen(self->window_);
  if (config.visible) {
    gtk_widget_show_all(GTK_WIDGET(self->window_));
    if (config.focus) gtk_window_present(self->window_);
  } else {
    // show() makes only the window itself visible, so the view must be marked visible now or a
    // window opened hidden would later appear empty.
    gtk_widget_show(GTK_WIDGET(self->view_));
  }
  return self;
}

MainWindow::~MainWindow() {
  if (content_) {
    g_signal_handlers_disconnect_by_data(content_, this);
    webkit_user_content_manager_unregister_script_message_handler(content_, kIpcHandlerName);
  }
  // A running page call can keep the view alive longer than this object, so its handlers must not
  // stay connected.
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    // Done after the disconnects, so that signals sent during destruction do not reach a
    // half-destroyed object.
    gtk_widget_destroy(GTK_WIDGET(window_));
    g_object_unref(window_);
  }
  if (content_) g_object_unref(content_);
}

void MainWindow::load(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }

void MainWindow::show() { gtk_widget_show(GTK_WIDGET(window_)); }

void MainWindow::unminimize() { gtk_window_deiconify(window_); }

void MainWindow::focus() { gtk_window_present_with_time(window_, GDK_CURRENT_TIME); }

void MainWindow::minimize() { gtk_window_iconify(window_); }

bool MainWindow::is_maximized() const { return gtk_window_is_maximized(window_); }

void MainWindow::toggle_maximize() {
  if (gtk_window_is_maximized(window_)) gtk_window_unmaximize(window_);
  else gtk_window_maximize(window_);
}

// Moves the window with the press that on_button_press recorded, because the window manager needs
// the button, root position and time of a real press.
Status MainWindow::start_dragging() {
  // The time identifies the press. Suppose one came at 5000: the first call starts the drag,
  // stores 5000 and clears `down`; a repeated call for that press ends here with success. Tested
  // after `down`, it would report an error instead.
  if (dragged_press_ == press_.time) return ok();
  if (!press_.down) return error("no mouse button is held down in the window");
  gtk_window_begin_move_drag(window_, static_cast<gint>(press_.button), press_.x_root, press_.y_root, press_.time);
  dragged_press_ = press_.time;
  press_.down = false;  // the drag owns the pointer from here; its release goes to the window manager
  return ok();
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->setup_.events.close_requested) self->setup_.events.close_requested();
  return TRUE;  // the window goes only when the application destroys it
}

gboolean MainWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // Double and triple clicks come as extra events besides the ordinary presses, and the recorded
  // press should be an ordinary one.
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  self->press_ = {true, event->button, static_cast<int>(event->x_root), static_cast<int>(event->y_root), event->time};
  // Without a system frame the window's own edges resize it.
  if (event->button == 1 && !self->setup_.config.decorations && self->setup_.config.resizable &&
      !(self->state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) {
    // The view fills the window, so its size serves as the window's, and the event's x and y are
    // measured in the view as well.
    int width = gtk_widget_get_allocated_width(GTK_WIDGET(self->view_));
    int height = gtk_widget_get_allocated_height(GTK_WIDGET(self->view_));
    if (auto edge = resize_edge_at(event->x, event->y, width, height, kResizeBorder)) {
      gtk_window_begin_resize_drag(self->window_, *edge, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                                   static_cast<gint>(event->y_root), event->time);
      // The window manager has the pointer now and the release may not arrive here, so the press
      // is ended by hand. TRUE then keeps the press from the page.
      self->press_.down = false;
      return TRUE;
    }
  }
  // The press was only noted; the page still receives it.
  return FALSE;
}

gboolean MainWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer data) {
  static_cast<MainWindow*>(data)->press_.down = false;
  return FALSE;
}

gboolean MainWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  // on_button_press reads this to leave the edges alone while the window is maximized or
  // fullscreen.
  static_cast<MainWindow*>(data)->state_ = event->new_window_state;
  return FALSE;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      // The application has one window; links that want another open nothing.
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // Frames, images and other parts of a page get WebKit's default decision; only the top-level
      // document is checked.
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
      // The top-level document is always ours: it is the one that holds the IPC channel.
      if (!is_our_origin(webkit_uri_request_get_uri(request))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      return FALSE;
    }
    // Ordinary navigations pass at this stage; a top-level one is checked when its response
    // arrives.
    default:
      return FALSE;
  }
}

// The old counter value is compared, so the terminations that find 0, 1 and 2 reload the page and
// a fourth leaves it as it is. Nothing here sets the counter back after a successful reload.
void MainWindow::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // A crashed page would leave an empty window: it is loaded again, a few times at most.
  if (self->reloads_after_crash_++ < 3) webkit_web_view_reload(view);
}

// Null means no view is created, so a script that asks for a new window gets none.
GtkWidget* MainWindow::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean MainWindow::on_ipc(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  std::string text;
  // A message that is not a string leaves the text empty but is still passed on, so its sender can
  // be answered.
  if (jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw ? raw : "";
    g_free(raw);
  }
  // The extra reference lets the answer be sent after this handler has returned. It goes to the
  // ipc_message callback, which has to release it; without a callback it is released here.
  webkit_script_message_reply_ref(reply);
  if (self->setup_.events.ipc_message) self->setup_.events.ipc_message(std::move(text), reply);
  else webkit_script_message_reply_unref(reply);
  // Tells WebKit that the message is handled and that the answer comes through `reply`.
  return TRUE;
}

gboolean MainWindow::on_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  // False, also when no callback is set, leaves the request to WebKit's usual chooser.
  return self->setup_.events.file_chooser && self->setup_.events.file_chooser(request);
}

namespace {

// Carries the callback through the C interface's single data pointer.
struct PageCall {
  std::function<void(Result<std::string>)> done;
};

void page_call_finished(GObject* source, GAsyncResult* result, gpointer data) {
  // Takes back the object allocated in call_page_function, so it is freed on the error path as
  // well as on success.
  std::unique_ptr<PageCall> call(static_cast<PageCall*>(data));
  GError* failure = nullptr;
  // Null means failure, for example when the script threw; the error then holds the message.
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &failure);
  if (!value) {
    std::string message = failure ? failure->message : "the page call failed";
    if (failure) g_error_free(failure);
    call->done(error(message));
    return;
  }
  std::string text;
  // A string result is passed as it is, other values as JSON: "a" arrives as a without quotes, {n:
  // 1} as {"n":1}. Undefined has no JSON form and is reported as null, so a caller cannot tell it
  // from a real null or from the string "null".
  if (jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw ? raw : "";
    g_free(raw);
  } else if (jsc_value_is_undefined(value)) {
    text = "null";
  } else {
    char* raw = jsc_value_to_json(value, 0);
    text = raw ? raw : "null";
    g_free(raw);
  }
  g_object_unref(value);
  call->done(std::move(text));
}

}  // namespace

// `body` is the inside of a function, so it needs `return` to give a result, and the keys of
// `arguments` are its variables; null passes none. `done` runs later from the event loop, possibly
// after this window is gone, so what it captures must still be valid then.
void MainWindow::call_page_function(const std::string& body, GVariant* arguments,
                                    std::function<void(Result<std::string>)> done) {
  auto* call = new PageCall{std::move(done)};
  // The page call keeps the web view alive until it finishes; `call` holds no pointer to us.
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), static_cast<gssize>(body.size()), arguments,
                                                 nullptr, nullptr, nullptr, page_call_finished, call);
}

}  // namespace corvane::framework
