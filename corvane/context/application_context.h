// The application context the framework runs the shell with: identity, the one window, the
// updater's configuration, the permission set of the page and the embedded asset table. Built
// once at start-up from what the generator embedded at build time.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/result.h"

namespace corvane::context {

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  int width = 0, height = 0, min_width = 0, min_height = 0;
  bool center = false, decorations = true, resizable = true, maximizable = true, minimizable = true, closable = true;
  bool visible = true, focus = true, fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, drag_drop_enabled = true, zoom_hotkeys_enabled = true, use_https_scheme = false;
  bool incognito = false, general_autofill_enabled = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // base64 of the minisign-format public-key file; empty when none was configured
  std::string install_mode;
};

// Which plugin commands the page of a window may call.
class PermissionSet {
 public:
  PermissionSet() = default;
  PermissionSet(std::set<std::string> keys, std::set<std::string> windows, std::vector<std::string> opener_scope,
                std::vector<std::string> open_url_scope);

  // `key` is "plugin:<name>|<command>".
  bool allows(std::string_view window, std::string_view key) const;
  // Whether the opener may reach `url` through `command` ("open_url" adds its own patterns).
  bool opener_may_open(std::string_view command, std::string_view url) const;
  size_t size() const { return keys_.size(); }

 private:
  std::set<std::string, std::less<>> keys_;
  std::set<std::string, std::less<>> windows_;
  std::vector<std::string> opener_scope_;
  std::vector<std::string> open_url_scope_;
};

struct ApplicationContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  WindowConfig window;
  UpdaterConfig updater;
  PermissionSet permissions;
  bool fixture_dist = false;
};

// Parses the embedded context; fails only when the build embedded something broken.
Result<ApplicationContext> generated_context();
// The same from a JSON text (tests).
Result<ApplicationContext> parse_context(std::string_view json, bool fixture_dist);

}  // namespace corvane::context
