/*
 * Turns the embedded JSON configuration into an ApplicationContext holding the window settings,
 * updater settings and permissions. The permissions part answers two separate questions: whether a
 * window may use a command key, and whether an opener command may open a given URL. Parsing gives
 * either a full context or an error text, so a caller does not receive a half-filled one.
 */
#include "corvane/context/application_context.h"

#include <nlohmann/json.hpp>

#include "corvane/context/generated_data.h"

namespace corvane::context {

PermissionSet::PermissionSet(std::set<std::string> keys, std::set<std::string> windows,
                             std::vector<std::string> opener_scope, std::vector<std::string> open_url_scope)
    : keys_(keys.begin(), keys.end()),
      windows_(windows.begin(), windows.end()),
      opener_scope_(std::move(opener_scope)),
      open_url_scope_(std::move(open_url_scope)) {}

// Both names must match exactly; windows and keys are separate sets, so each listed window has the
// same keys.
bool PermissionSet::allows(std::string_view window, std::string_view key) const {
  return windows_.count(window) && keys_.count(key);
}

namespace {

// Scope patterns are literal prefixes followed by one trailing "*".
bool matches(std::string_view pattern, std::string_view url) {
  if (!pattern.empty() && pattern.back() == '*') {
    pattern.remove_suffix(1);
    return url.substr(0, pattern.size()) == pattern;
  }
  return pattern == url;
}

}  // namespace

// The general scope applies whatever the command is; the second list only adds URLs for open_url.
// With both lists empty, nothing may be opened.
bool PermissionSet::opener_may_open(std::string_view command, std::string_view url) const {
  for (const auto& p : opener_scope_)
    if (matches(p, url)) return true;
  if (command == "open_url")
    for (const auto& p : open_url_scope_)
      if (matches(p, url)) return true;
  return false;
}

Result<ApplicationContext> parse_context(std::string_view text, bool fixture_dist) {
  using nlohmann::json;
  // With exceptions turned off, malformed text gives a discarded value, which is tested next, so
  // syntax errors get a different message from missing fields.
  json config = json::parse(text, nullptr, false);
  if (config.is_discarded()) return error("the embedded application context is not valid JSON");
  // A missing key makes at throw, and a value of the wrong type makes the conversion throw. Both
  // derive from json::exception, so one handler covers the fields below, and none of them is
  // optional.
  try {
    ApplicationContext ctx;
    ctx.product_name = config.at("productName");
    ctx.version = config.at("version");
    ctx.identifier = config.at("identifier");
    const json& w = config.at("window");
    WindowConfig& window = ctx.window;
    window.label = w.at("label");
    window.url = w.at("url");
    window.title = w.at("title");
    window.width = w.at("width");
    window.height = w.at("height");
    window.min_width = w.at("minWidth");
    window.min_height = w.at("minHeight");
    window.center = w.at("center");
    window.decorations = w.at("decorations");
    window.resizable = w.at("resizable");
    window.maximizable = w.at("maximizable");
    window.minimizable = w.at("minimizable");
    window.closable = w.at("closable");
    window.visible = w.at("visible");
    window.focus = w.at("focus");
    window.fullscreen = w.at("fullscreen");
    window.maximized = w.at("maximized");
    window.transparent = w.at("transparent");
    window.always_on_top = w.at("alwaysOnTop");
    window.drag_drop_enabled = w.at("dragDropEnabled");
    window.zoom_hotkeys_enabled = w.at("zoomHotkeysEnabled");
    window.use_https_scheme = w.at("useHttpsScheme");
    window.incognito = w.at("incognito");
    window.general_autofill_enabled = w.at("generalAutofillEnabled");

    const json& u = config.at("updater");
    // Empty endpoint strings are dropped, so the list can end up empty without an error.
    for (const auto& e : u.at("endpoints"))
      if (!e.get<std::string>().empty()) ctx.updater.endpoints.push_back(e);
    ctx.updater.pubkey = u.at("pubkey");
    ctx.updater.install_mode = u.at("windows").at("installMode");

    const json& main = config.at("capabilities").at("main");
    // Keys have the form that allows compares against: plugin "opener" with command "open_url"
    // becomes "plugin:opener|open_url". Repeated commands collapse in the set.
    std::set<std::string> keys;
    for (const auto& [plugin, commands] : main.at("allow").items())
      for (const auto& command : commands) keys.insert("plugin:" + plugin + "|" + command.get<std::string>());
    std::set<std::string> windows = main.at("windows").get<std::set<std::string>>();
    ctx.permissions = PermissionSet(std::move(keys), std::move(windows),
                                    main.at("openerScope").at("all").get<std::vector<std::string>>(),
                                    main.at("openerScope").at("open_url").get<std::vector<std::string>>());
    // Comes from the caller, not from the JSON.
    ctx.fixture_dist = fixture_dist;
    return ctx;
  } catch (const json::exception& e) {
    return error(std::string("the embedded application context is incomplete: ") + e.what());
  }
}

// Parses anew on each call, so a caller that needs the context repeatedly should keep the result.
Result<ApplicationContext> generated_context() {
  return parse_context(generated::kContextJson, generated::kFixtureDist);
}

}  // namespace corvane::context
