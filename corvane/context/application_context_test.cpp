/*
 * Compares the application context embedded in this test binary with literal values: identity,
 * window, updater, permission keys and opener patterns. The tests read it through ctx(), which
 * parses once and then hands out the same object. A change to the embedded configuration that
 * touches one of these values has to be matched here. The last test leaves the embedded text alone
 * and gives parse_context broken input instead.
 */
#include "corvane/context/application_context.h"

#include <gtest/gtest.h>

namespace corvane::context {
namespace {

// The local static is filled on the first call and shared by later ones. The result is
// dereferenced unchecked, so parsing must have succeeded.
const ApplicationContext& ctx() {
  static const ApplicationContext context = *generated_context();
  return context;
}

TEST(ApplicationContext, IdentityWindowAndUpdater) {
  // Stands before the first ctx() of this test and stops it on failure, because ctx() would
  // dereference an error.
  ASSERT_TRUE(generated_context().has_value());
  EXPECT_EQ(ctx().product_name, "CS2 Vantora");
  EXPECT_EQ(ctx().version, "2.9.2");
  EXPECT_EQ(ctx().identifier, "com.cs2quorvis.app");
  EXPECT_TRUE(ctx().fixture_dist);  // this test binary embeds the fixture dist

  const WindowConfig& w = ctx().window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "CS2 Vantora");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(1440, 900));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(1100, 700));
  EXPECT_TRUE(w.center);
  EXPECT_FALSE(w.decorations);
  EXPECT_FALSE(w.drag_drop_enabled);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.use_https_scheme);
  EXPECT_TRUE(w.general_autofill_enabled);

  ASSERT_EQ(ctx().updater.endpoints.size(), 1u);
  const std::string& endpoint = ctx().updater.endpoints[0];
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  // 37 is the length of the expected tail: 9 for /releases, 7 for /latest, 9 for /download and 12
  // for /latest.json.
  EXPECT_EQ(endpoint.substr(endpoint.size() - 37), "/releases/latest/download/latest.json");
  EXPECT_EQ(ctx().updater.install_mode, "passive");
}

TEST(ApplicationContext, PermissionSetAllowsExactlyTheListedCommandsOnMain) {
  const PermissionSet& p = ctx().permissions;
  // size() counts distinct keys, since they are held in a set; granting or removing one command
  // moves this number.
  EXPECT_EQ(p.size(), 105u);
  for (const char* allowed : {"plugin:dialog|open", "plugin:window|start_dragging", "plugin:window|is_maximized",
                              "plugin:updater|download_and_install", "plugin:clipboard-manager|write_text",
                              "plugin:opener|reveal_item_in_dir", "plugin:process|restart", "plugin:app|framework_version",
                              "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:resources|close"}) {
    SCOPED_TRACE(allowed);
    EXPECT_TRUE(p.allows("main", allowed));
    // The same key is refused under another window label, so a grant depends on both arguments.
    EXPECT_FALSE(p.allows("settings", allowed));
  }
  for (const char* refused : {"plugin:dialog|message", "plugin:dialog|ask", "plugin:dialog|confirm",
                              "plugin:clipboard-manager|read_text", "plugin:opener|open_path", "plugin:window|set_title",
                              "plugin:window|show", "plugin:window|hide", "plugin:window|set_size",
                              "plugin:window|set_position", "plugin:process|exit", "read_legacy_ui_state"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(p.allows("main", refused));
  }
}

TEST(ApplicationContext, OpenerScopes) {
  const PermissionSet& p = ctx().permissions;
  struct Case {
    const char* command;
    const char* url;
    bool allowed;
  } cases[] = {
      {"open_url", "steam://rungame/730/76561202255233023/+csgo_econ_action_preview%2000", true},
      {"open_url", "steam://run/730/", true},
      {"open_url", "https://example.org/a", true},
      {"open_url", "mailto:team@example.org", true},
      {"open_url", "file:///etc/passwd", false},
      {"open_url", "ftp://example.org/x", false},
      {"open_url", "steam://rungame/440/x", false},
      {"open_url", "javascript:alert(1)", false},
      {"reveal_item_in_dir", "steam://rungame/730/x", false},
      {"reveal_item_in_dir", "http://example.org", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(p.opener_may_open(c.command, c.url), c.allowed);
  }
}

TEST(ApplicationContext, BrokenContextIsAnError) {
  EXPECT_FALSE(parse_context("{", false).has_value());
  // Well-formed JSON holding just a product name is still an error, so parsing demands more than
  // valid syntax.
  EXPECT_FALSE(parse_context(R"({"productName":"x"})", false).has_value());
}

}  // namespace
}  // namespace corvane::context
