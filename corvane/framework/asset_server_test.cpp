/*
 * Tests the asset server over real loopback sockets, and the script that hands the secret to the
 * page. The fixture registers a few small commands on a router, starts a server on it and builds
 * raw HTTP requests, so headers can be left out or forged at will. The tests compare status lines
 * and exact bodies, which pins down the line format of command answers.
 */
#include "corvane/framework/asset_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "corvane/framework/ipc_script.h"

namespace corvane::framework {
namespace {

using nlohmann::json;

// Sends one request and reads until the peer closes the connection. The server has to close after
// its answer, or recv would go on waiting.
std::string raw_request(uint16_t port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // EXPECT_EQ records a failed connect but does not stop the helper; the caller then sees an empty
  // answer.
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[4096];
  ssize_t n;
  while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) answer.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return answer;
}

// Without a line break find gives npos, and the whole answer comes back.
std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }
std::string body_of(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

// The router is declared before the server and so destroyed after it, which matters because the
// server keeps a reference to the router.
class AssetServerTest : public ::testing::Test {
 protected:
  // One plugin command is allowed, on window main; the shell commands below need no entry.
  AssetServerTest() : router_(context::PermissionSet({"plugin:app|version"}, {"main"}, {}, {})) {
    router_.add_plugin_command("plugin:app|version", [](const CommandCall&) -> CommandResult { return json("2.9.2"); });
    // Sends two messages before it returns, so the test can check that they come ahead of the
    // outcome.
    router_.add_shell_command("stream_twice", [](const CommandCall& call) -> CommandResult {
      auto channel = channel_arg(call, "onEvent");
      if (!channel) return Error{channel.error()};
      call.send(*channel, {{"event", "Started"}});
      call.send(*channel, {{"event", "Finished"}});
      return json("done");
    });
    router_.add_shell_command("fails", [](const CommandCall&) -> CommandResult { return error("CS2 检视载荷格式无效"); });
    // A missing text falls back to an empty string, but a text of the wrong type makes value()
    // throw. The handler thus covers the server's exception path.
    router_.add_shell_command("throws", [](const CommandCall& call) -> CommandResult {
      return json(call.args.value("text", std::string()));  // throws for a text that is a number
    });
    // The commands are registered before the server starts, so no request can read the router's
    // maps while they change.
    server_ = std::move(*AssetServer::start(router_));
  }

  // Builds a well-formed command request around the parts a test wants to vary. Each entry in
  // extra_headers must end with its own line break, since the Content-Length header follows
  // directly.
  std::string command(const std::string& body, const std::string& secret, const std::string& extra_headers = "",
                      std::optional<std::string> host = std::nullopt) {
    std::string request = "POST " + std::string(kIpcPath) + " HTTP/1.1\r\nHost: " +
                          host.value_or("127.0.0.1:" + std::to_string(server_->port())) +
                          "\r\nContent-Type: application/json\r\n" + kIpcSecretHeader + ": " + secret + "\r\n" +
                          extra_headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return raw_request(server_->port(), request);
  }

  CommandRouter router_;
  std::unique_ptr<AssetServer> server_;
};

TEST_F(AssetServerTest, ServesTheEmbeddedInterfaceWithoutASecurityPolicy) {
  // The path names no file, yet the interface's HTML is expected, so page routes can be opened
  // directly.
  std::string answer = raw_request(server_->port(), "GET /library HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(status_line(answer), "HTTP/1.1 200 OK");
  EXPECT_NE(answer.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_EQ(answer.find("Content-Security-Policy"), std::string::npos);
  EXPECT_NE(body_of(answer).find("corvane test fixture"), std::string::npos);
  EXPECT_EQ(status_line(raw_request(server_->port(), "DELETE /index.html HTTP/1.1\r\n\r\n")),
            "HTTP/1.1 405 Method Not Allowed");
  // HEAD must give the same status as GET with nothing after the blank line.
  std::string head = raw_request(server_->port(), "HEAD /assets/fixture.js HTTP/1.1\r\n\r\n");
  EXPECT_EQ(status_line(head), "HTTP/1.1 200 OK");
  EXPECT_EQ(body_of(head), "");
}

// Each refused case changes one thing from the accepted first case, so a 403 can be traced to that
// one check.
TEST_F(AssetServerTest, CommandsNeedTheLaunchSecretOurHostAndOurOrigin) {
  const std::string body = R"({"cmd":"plugin:app|version","args":{},"window":"main"})";
  const std::string origin = "Origin: " + server_->origin() + "\r\n";
  struct Case {
    const char* name;
    std::string secret;
    std::string headers;
    std::optional<std::string> host;
    const char* status;
  } cases[] = {
      {"secret, host and origin match", server_->secret(), origin, std::nullopt, "HTTP/1.1 200 OK"},
      {"no origin header (same-origin fetches may omit it)", server_->secret(), "", std::nullopt, "HTTP/1.1 200 OK"},
      {"wrong secret", std::string(64, '0'), origin, std::nullopt, "HTTP/1.1 403 Forbidden"},
      {"empty secret", "", origin, std::nullopt, "HTTP/1.1 403 Forbidden"},
      {"other web origin", server_->secret(), "Origin: http://evil.example\r\n", std::nullopt, "HTTP/1.1 403 Forbidden"},
      {"rebound host name", server_->secret(), origin, std::string("evil.example:80"), "HTTP/1.1 403 Forbidden"},
  };
  // SCOPED_TRACE adds the case's name to a failure message, which would otherwise not tell the
  // cases apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(status_line(command(body, c.secret, c.headers, c.host)), c.status);
  }
  EXPECT_EQ(body_of(command(body, server_->secret())), "{\"ok\":\"2.9.2\"}\n");
  // The secret is right here, so the request passes the 403 checks and fails at parsing.
  EXPECT_EQ(status_line(command("not json", server_->secret())), "HTTP/1.1 400 Bad Request");
}

TEST_F(AssetServerTest, ChannelMessagesStreamBeforeTheOutcome) {
  std::string answer = body_of(command(R"({"cmd":"stream_twice","args":{"onEvent":{"__channel":7}}})", server_->secret()));
  // The exact text fixes both the order and the framing: one object per line, with the outcome
  // last.
  EXPECT_EQ(answer,
            "{\"channel\":7,\"message\":{\"event\":\"Started\"}}\n"
            "{\"channel\":7,\"message\":{\"event\":\"Finished\"}}\n"
            "{\"ok\":\"done\"}\n");
  // Text outside ASCII goes through as UTF-8 and is not turned into escapes.
  EXPECT_EQ(body_of(command(R"({"cmd":"fails"})", server_->secret())), "{\"error\":\"CS2 检视载荷格式无效\"}\n");
  // rfind with position 0 tests for a prefix; the rest is the JSON library's own wording and is
  // left open.
  EXPECT_EQ(body_of(command(R"({"cmd":"throws","args":{"text":5}})", server_->secret())).rfind("{\"error\":\"command throws failed: ", 0), 0u);
  EXPECT_EQ(body_of(command(R"({"cmd":"throws","args":{"text":"fine"}})", server_->secret())), "{\"ok\":\"fine\"}\n");
  // No handler is registered under this name either, but the permission check comes first and
  // decides the message.
  EXPECT_EQ(body_of(command(R"({"cmd":"plugin:dialog|message"})", server_->secret())),
            "{\"error\":\"plugin:dialog|message not allowed on window main by the application's permission set\"}\n");
}

TEST(IpcScript, HandsTheChannelOnlyToOurOrigin) {
  std::string script = ipc_init_script("http://127.0.0.1:4000", "s3cr3t", "main");
  EXPECT_NE(script.find("window.location.origin !== ORIGIN"), std::string::npos);
  EXPECT_NE(script.find("\"http://127.0.0.1:4000\""), std::string::npos);
  EXPECT_NE(script.find("\"s3cr3t\""), std::string::npos);
  EXPECT_NE(script.find("__CS2_DESKTOP_IPC__"), std::string::npos);
  // 32 bytes at two hex digits each give 64 characters, and two calls must not give the same
  // secret.
  EXPECT_EQ(make_ipc_secret().size(), 64u);
  EXPECT_NE(make_ipc_secret(), make_ipc_secret());
}

}  // namespace
}  // namespace corvane::framework
