// The web view's origin: serves the embedded interface on http://127.0.0.1:<port> and the
// page-to-program command endpoint. A command request is accepted only with this launch's
// secret (handed to our own pages by the init script, never put on a command line or in a
// served file), our own Host and, when sent, our own Origin: any other local process or web
// page that reaches the port is refused.
#pragma once

#include <memory>
#include <string>

#include "corvane/framework/command_router.h"
#include "corvane/framework/http_server.h"

namespace corvane::framework {

class AssetServer {
 public:
  static Result<std::unique_ptr<AssetServer>> start(const CommandRouter& router);

  std::string origin() const;
  const std::string& secret() const { return secret_; }
  uint16_t port() const { return server_->port(); }

 private:
  AssetServer(const CommandRouter& router, std::string secret) : router_(router), secret_(std::move(secret)) {}
  void handle(const HttpRequest& request, Responder& responder);
  void handle_command(const HttpRequest& request, Responder& responder);

  const CommandRouter& router_;
  std::string secret_;
  std::unique_ptr<HttpServer> server_;
};

// 32 random bytes as hex.
std::string make_ipc_secret();
bool constant_time_equals(const std::string& a, const std::string& b);

}  // namespace corvane::framework
