// Looks at the virtual display for the window tests.
//   window_probe shot OUT.png                 the whole screen as PNG
//   window_probe pixels X Y [X Y ...]         the colour of screen pixels, one "r g b" line each
//   window_probe drag-source FILE...          a small window at the top-left corner that drags
//                                             the files' URIs (text/uri-list), as file managers do
//   window_probe watch X Y R G B TOL SECONDS  waits until the pixel has that colour (each channel
//                                             within TOL) and prints the monotonic clock's seconds
//                                             then; exit code 1 when it did not within SECONDS
#include <gtk/gtk.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

GdkPixbuf* screen() {
  GdkWindow* root = gdk_get_default_root_window();
  return gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
}

int shot(const char* path) {
  GdkPixbuf* image = screen();
  if (!image) return 1;
  GError* failure = nullptr;
  bool saved = gdk_pixbuf_save(image, path, "png", &failure, nullptr);
  if (failure) {
    std::fprintf(stderr, "window_probe: %s\n", failure->message);
    g_error_free(failure);
  }
  g_object_unref(image);
  return saved ? 0 : 1;
}

int pixels(int count, char** coordinates) {
  GdkPixbuf* image = screen();
  if (!image) return 1;
  int width = gdk_pixbuf_get_width(image), height = gdk_pixbuf_get_height(image);
  int stride = gdk_pixbuf_get_rowstride(image), channels = gdk_pixbuf_get_n_channels(image);
  const guchar* data = gdk_pixbuf_read_pixels(image);
  for (int i = 0; i + 1 < count; i += 2) {
    int x = std::atoi(coordinates[i]), y = std::atoi(coordinates[i + 1]);
    if (x < 0 || y < 0 || x >= width || y >= height) {
      std::printf("-1 -1 -1\n");
      continue;
    }
    const guchar* p = data + y * stride + x * channels;
    std::printf("%d %d %d\n", p[0], p[1], p[2]);
  }
  std::fflush(stdout);
  g_object_unref(image);
  return 0;
}

double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int watch(char** a) {
  int x = std::atoi(a[0]), y = std::atoi(a[1]);
  int want[3] = {std::atoi(a[2]), std::atoi(a[3]), std::atoi(a[4])};
  int tolerance = std::atoi(a[5]);
  double until = monotonic_seconds() + std::atof(a[6]);
  GdkWindow* root = gdk_get_default_root_window();
  while (monotonic_seconds() < until) {
    if (GdkPixbuf* pixel = gdk_pixbuf_get_from_window(root, x, y, 1, 1)) {
      const guchar* p = gdk_pixbuf_read_pixels(pixel);
      bool match = true;
      for (int c = 0; c < 3; ++c) match = match && std::abs(p[c] - want[c]) <= tolerance;
      g_object_unref(pixel);
      if (match) {
        std::printf("%.6f\n", monotonic_seconds());
        return 0;
      }
    }
    g_usleep(2000);
  }
  return 1;
}

std::vector<std::string> uris;

void give_uris(GtkWidget*, GdkDragContext*, GtkSelectionData* selection, guint, guint, gpointer) {
  std::vector<gchar*> list;
  for (auto& uri : uris) list.push_back(uri.data());
  list.push_back(nullptr);
  gtk_selection_data_set_uris(selection, list.data());
}

int drag_source(int count, char** files) {
  for (int i = 0; i < count; ++i) {
    gchar* uri = g_filename_to_uri(files[i], nullptr, nullptr);
    if (uri) uris.emplace_back(uri);
    g_free(uri);
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "corvane drag source");
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  gtk_drag_source_set(area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(area);
  g_signal_connect(area, "drag-data-get", G_CALLBACK(give_uris), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_timeout_add_seconds(120, [](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr);
  gtk_widget_show_all(window);
  std::printf("ready\n");
  std::fflush(stdout);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "window_probe: no display\n");
    return 2;
  }
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "shot" && argc == 3) return shot(argv[2]);
  if (command == "pixels" && argc >= 4) return pixels(argc - 2, argv + 2);
  if (command == "drag-source" && argc >= 3) return drag_source(argc - 2, argv + 2);
  if (command == "watch" && argc == 9) return watch(argv + 2);
  std::fprintf(stderr, "usage: window_probe shot OUT.png | pixels X Y... | drag-source FILE... | watch X Y R G B TOL S\n");
  return 2;
}
