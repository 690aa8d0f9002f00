/*
 * Exercises fetch against in-process scripted servers and a temporary file, so the outcome depends
 * on no outside host. The tests set the insecure flag wherever plain HTTP or a file must be
 * readable, and leave it off to see both refused. Failures are judged mostly by their exact error
 * text.
 */
#include "corvane/updater/fetch.h"

#include <gtest/gtest.h>

#include "corvane/tests/support/scripted_server.h"
#include "corvane/tests/support/test_env.h"

namespace corvane::updater {
namespace {

using testing::ScriptedServer;

TEST(UpdateFetch, OnlyHttpsOutsideTests) {
  testing::TempDir dir;
  testing::write_file(dir.path() / "latest.json", "{}");
  std::string file_url = "file://" + (dir.path() / "latest.json").string();
  EXPECT_EQ(fetch(file_url).error().text, "file addresses are not allowed for updates");
  EXPECT_EQ(fetch("http://127.0.0.1:9/latest.json").error().text, "updates are only fetched over HTTPS: http://127.0.0.1:9/latest.json");
  FetchOptions test_only;
  test_only.allow_insecure_for_tests = true;
  EXPECT_EQ(*fetch(file_url, test_only), "{}");
}

TEST(UpdateFetch, FollowsRedirectsAndReportsProgress) {
  // Answers are consumed one per connection, in order: /first takes the empty one, and the
  // redirected request takes the package. This server must exist before the redirecting one, whose
  // Location needs its address.
  ScriptedServer server({ScriptedServer::answer(""),
                         ScriptedServer::answer("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\npackage-abc")});
  ScriptedServer redirect({ScriptedServer::answer("HTTP/1.1 302 Found\r\nLocation: " + server.url("/pkg") + "\r\n\r\n")});
  FetchOptions options;
  options.allow_insecure_for_tests = true;
  std::optional<uint64_t> announced;
  size_t received = 0;
  options.on_start = [&](std::optional<uint64_t> length) { announced = length; };
  // The total runs across both fetches, so ending at 11, the length of "package-abc", also shows
  // that the failed first fetch delivered no chunk.
  options.on_chunk = [&](size_t n) { received += n; };
  // The first connection to `server` gets an empty answer: an error, not data.
  EXPECT_FALSE(fetch(server.url("/first"), options).has_value());
  auto data = fetch(redirect.url("/latest.json"), options);
  ASSERT_TRUE(data.has_value()) << data.error().text;
  EXPECT_EQ(*data, "package-abc");
  EXPECT_EQ(announced, std::optional<uint64_t>(11));
  EXPECT_EQ(received, 11u);
  ASSERT_EQ(server.requests().size(), 2u);
  EXPECT_EQ(server.requests()[1].rfind("GET /pkg HTTP/1.0\r\n", 0), 0u);
}

TEST(UpdateFetch, ErrorStatusIsAnError) {
  // The body "missing" must not come back as data.
  ScriptedServer server({ScriptedServer::answer("HTTP/1.1 404 Not Found\r\n\r\nmissing")});
  FetchOptions options;
  options.allow_insecure_for_tests = true;
  EXPECT_EQ(fetch(server.url("/latest.json"), options).error().text, "the update server answered 404");
}

}  // namespace
}  // namespace corvane::updater
