/*
 * Checks which requests of the page scheme get content and which get a 404, comparing status, type
 * and body. It calls answer_asset_request directly, so no web view, worker pool or event loop is
 * needed. Expected bodies are read from the fixture folder on disk.
 */
#include "corvane/framework/asset_scheme.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "corvane/tests/support/test_env.h"

namespace corvane::framework {
namespace {

const std::filesystem::path kFixture = std::filesystem::path(CORVANE_STANDIN_DIR).parent_path() / "fixture_dist";

TEST(AssetScheme, ServesTheEmbeddedInterfaceOnlyOnItsOwnHost) {
  std::string page = testing::read_file(kFixture / "index.html");
  struct Case {
    const char* host;
    const char* path;
    int status;
    const char* content_type;
    std::string body;
  } cases[] = {
      {"localhost", "/", 200, "text/html; charset=utf-8", page},
      {"localhost", "/library", 200, "text/html; charset=utf-8", page},  // a client-side route
      {"localhost", "/assets/fixture.js", 200, "text/javascript; charset=utf-8",
       testing::read_file(kFixture / "assets/fixture.js")},
      {"localhost", "/assets/fixture-worker.js", 200, "text/javascript; charset=utf-8",
       testing::read_file(kFixture / "assets/fixture-worker.js")},
      {"127.0.0.1", "/", 404, "text/plain; charset=utf-8", "not found"},
      {"", "/index.html", 404, "text/plain; charset=utf-8", "not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + c.path);
    AssetAnswer answer = answer_asset_request(c.host, c.path);
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.content_type, c.content_type);
    EXPECT_EQ(answer.body, c.body);
  }
}

}  // namespace
}  // namespace corvane::framework
