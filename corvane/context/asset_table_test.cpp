/*
 * Checks the embedded asset table against the fixture folder on disk that it was built from. One
 * test walks the folder and looks up each file, which exercises the hash tables and the
 * decompression together. The others cover how request paths become keys and how extensions become
 * content types. The folder must match what was embedded at build time, or contents and counts
 * differ.
 */
#include "corvane/context/asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "corvane/tests/support/test_env.h"

namespace corvane::context {
namespace {

namespace fs = std::filesystem;

const fs::path kFixture = fs::path(CORVANE_STANDIN_DIR).parent_path() / "fixture_dist";

TEST(AssetTable, EveryFileOfTheDistIsFoundWithItsContent) {
  size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(kFixture)) {
    // Directories have no entry of their own in the table; it is built from regular files.
    if (!entry.is_regular_file()) continue;
    ++files;
    std::string key(1, '/');
    // The generic form uses forward slashes, as the generator does when it writes the keys.
    key += fs::relative(entry.path(), kFixture).generic_string();
    SCOPED_TRACE(key);
    auto content = lookup_asset(key);
    ASSERT_TRUE(content.has_value());
    EXPECT_EQ(*content, testing::read_file(entry.path()));
  }
  // Each file on disk was found above, so equal counts also show that the table holds nothing
  // beyond the folder.
  EXPECT_EQ(asset_count(), files);
  EXPECT_FALSE(lookup_asset("/missing.js").has_value());
  EXPECT_FALSE(lookup_asset("index.html").has_value());  // keys begin with "/"
}

TEST(AssetTable, RequestPathsResolveLikeTheAssetProtocol) {
  struct Case {
    const char* path;
    // The key shows which candidate matched: /notes is found by adding .html, /guide by adding
    // /index.html, and /library by falling back to the page.
    const char* key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/library", "/index.html"},           // a client-side route gets the page document
      {"/snipline/text", "/index.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/notes", "/notes.html"},
      {"/assets/fixture.js?v=3", "/assets/fixture.js"},
      {"/assets/fixture.js#x", "/assets/fixture.js"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto resolved = resolve_asset_request(c.path);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ(resolved->key, c.key);
  }
  auto script = resolve_asset_request("/assets/fixture.js");
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  EXPECT_EQ(script->content, testing::read_file(kFixture / "assets/fixture.js"));
}

TEST(AssetTable, ContentTypes) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/hud-death-notice/ak47.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/skyboxes/sky.webp"), "image/webp");
  EXPECT_EQ(content_type_for("/workshop/loop.webm"), "video/webm");
  EXPECT_EQ(content_type_for("/recording-preview/camera-assets/hands.gltf"), "model/gltf+json");
  EXPECT_EQ(content_type_for("/fonts/inter.woff2"), "font/woff2");
  // A name without an extension gets the generic binary type.
  EXPECT_EQ(content_type_for("/licenses/LICENSE"), "application/octet-stream");
}

}  // namespace
}  // namespace corvane::context
