/*
 * Runs backend_http_request against scripted local servers, comparing the exact bytes sent and the
 * raw answer returned, and checks answer_summary on literal answers. The requests go to the port
 * each server reports, so the tests do not need the backend's fixed port. Failures are told apart
 * by time as well: a read timeout must take about its full second, a refused connect must not use
 * up its limit.
 */
#include "corvane/shell/backend_http.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "corvane/tests/support/scripted_server.h"
#include "corvane/tests/support/test_env.h"

namespace corvane::shell {
namespace {

using testing::ScriptedServer;

TEST(BackendHttp, SendsTheFixedRequestAndReturnsTheRawAnswer) {
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n{\"instance_id\":\"42-7\"}";
  ScriptedServer server({ScriptedServer::answer(answer)});
  auto got = backend_http_request("POST", "/api/app/prepare-exit?instance_id=42-7", 2, server.port());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, answer);
  // The Host header shows 19871 although the connection went to server.port().
  EXPECT_EQ(server.requests().at(0),
            "POST /api/app/prepare-exit?instance_id=42-7 HTTP/1.1\r\nHost: 127.0.0.1:19871\r\n"
            "Connection: close\r\nContent-Length: 0\r\n\r\n");
}

TEST(BackendHttp, TheLanguageHeaderGoesOutOnlyWhenGiven) {
  ScriptedServer server({ScriptedServer::answer("HTTP/1.1 200 OK\r\n\r\n{}")});
  ASSERT_TRUE(backend_http_request("POST", "/api/app/prepare-exit?instance_id=1", 2, server.port(), "en"));
  // The language header comes last, just before the blank line that ends the head.
  EXPECT_EQ(server.requests().at(0),
            "POST /api/app/prepare-exit?instance_id=1 HTTP/1.1\r\nHost: 127.0.0.1:19871\r\n"
            "Connection: close\r\nContent-Length: 0\r\nX-CS2-Quorvis-Locale: en\r\n\r\n");
}

TEST(BackendHttp, AnAnswerIsSummedUpInOneLine) {
  struct Case {
    const char* answer;
    const char* line;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nServer: x\r\nContent-Length: 12\r\n\r\n{\"ok\": true}", "HTTP/1.0 200 OK {\"ok\": true}"},
      {"HTTP/1.1 503 Busy\r\n\r\n{\"detail\":\n \"a\"}\n", "HTTP/1.1 503 Busy {\"detail\":  \"a\"}"},
      {"HTTP/1.1 204 No Content\r\nA: b\r\n\r\n", "HTTP/1.1 204 No Content"},
      {"HTTP/1.1 200 OK\r\nno end of head", "HTTP/1.1 200 OK"},
      {"", ""},
  };
  // In the second case the line break and the space after it give two spaces, and the final line
  // break is trimmed away. The fourth has no blank line, so only its first line is left.
  for (const auto& c : cases) EXPECT_EQ(answer_summary(c.answer), c.line) << c.answer;
}

TEST(BackendHttp, ImmediateCloseIsAnEmptyAnswer) {
  // The handler sends nothing, so the client reads the end of the stream first; that must give an
  // empty string and not a missing value.
  ScriptedServer server({[](int) {}});
  auto got = backend_http_request("GET", "/api/app/runtime-state", 2, server.port());
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "");
}

TEST(BackendHttp, FailuresGiveNothing) {
  {
    SCOPED_TRACE("answer that is not UTF-8");
    // The bytes FF and FE occur in no valid UTF-8, so the answer is dropped although it arrived
    // completely.
    ScriptedServer server({ScriptedServer::answer("HTTP/1.1 200 OK\r\n\r\n\xFF\xFE")});
    EXPECT_FALSE(backend_http_request("GET", "/", 2, server.port()).has_value());
  }
  {
    SCOPED_TRACE("connection kept open past the read timeout: the partial answer is lost");
    ScriptedServer server({[](int fd) {
      ScriptedServer::answer("HTTP/1.1 200 OK\r\n\r\npartial")(fd);
      // Holds the connection for 1500 ms, past the client's read limit of 1 s, so the timeout
      // comes before the close.
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }});
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(backend_http_request("GET", "/", 1, server.port()).has_value());
    // Shows that the client really waited; 900 leaves some slack below the 1 s limit.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  }
  {
    SCOPED_TRACE("nothing listening: refused at once, well within the connect limit");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(backend_http_request("GET", "/", 2, testing::free_port()).has_value());
    // 350 ms is the connect limit itself, so finishing sooner shows that the refusal was noticed
    // and the wait did not run out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(350));
  }
}

}  // namespace
}  // namespace corvane::shell
