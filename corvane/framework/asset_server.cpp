/*
 * Answers the page's HTTP requests on the loopback address: embedded assets for GET and HEAD, and
 * commands posted to kIpcPath. start() makes the launch secret and gives the HTTP server a
 * callback into handle(), which sends command requests on to handle_command(). A command reaches
 * the router only after the secret, host and origin checks. Its answer is one JSON object per
 * line: channel messages as they are sent, then the outcome.
 */
#include "corvane/framework/asset_server.h"

#include <sys/random.h>

#include <mutex>

#include "corvane/context/asset_table.h"
#include "corvane/framework/ipc_script.h"
#include "corvane/shell/fatal.h"

namespace corvane::framework {

using nlohmann::json;

std::string make_ipc_secret() {
  unsigned char bytes[32];
  size_t got = 0;
  // getrandom may return fewer bytes than asked for, so each round continues where the last one
  // stopped.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string secret;
  // High half first: 0xa7 splits into 10 and 7 and gives "a7", so 32 bytes make 64 characters.
  for (unsigned char b : bytes) {
    secret.push_back(kHex[b >> 4]);
    secret.push_back(kHex[b & 15]);
  }
  return secret;
}

// The loop runs over the whole length whatever it finds, so its time does not tell how many
// leading characters matched.
bool constant_time_equals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

Result<std::unique_ptr<AssetServer>> AssetServer::start(const CommandRouter& router) {
  std::unique_ptr<AssetServer> assets(new AssetServer(router, make_ipc_secret()));
  AssetServer* self = assets.get();
  // The raw pointer stays valid when the unique_ptr is moved out to the caller, because the object
  // itself stays where it is on the heap.
  auto server = HttpServer::start([self](const HttpRequest& r, Responder& out) { self->handle(r, out); });
  if (!server) return Error{server.error()};
  assets->server_ = std::move(*server);
  return assets;
}

std::string AssetServer::origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

void AssetServer::handle(const HttpRequest& request, Responder& responder) {
  std::string path = request.target.substr(0, request.target.find('?'));
  if (path == kIpcPath) return handle_command(request, responder);
  if (request.method != "GET" && request.method != "HEAD") return responder.respond(405, "text/plain", "method not allowed");
  auto asset = context::resolve_asset_request(request.target);
  if (!asset) return responder.respond(404, "text/plain", "not found");
  // HEAD announces the full content length too, but the body is written for GET alone.
  if (!responder.start(200, asset->content_type, asset->content.size())) return;
  if (request.method == "GET") responder.write(asset->content);
}

void AssetServer::handle_command(const HttpRequest& request, Responder& responder) {
  std::string host = "127.0.0.1:" + std::to_string(port());
  const std::string* sent_host = request.header("host");
  const std::string* sent_secret = request.header("x-corvane-ipc-secret");
  const std::string* sent_origin = request.header("origin");
  if (request.method != "POST") return responder.respond(405, "text/plain", "method not allowed");
  // The host must match with its port, which turns away a foreign name that resolves to 127.0.0.1.
  // A missing Origin passes; one that is sent must be ours.
  if (!sent_host || *sent_host != host || !sent_secret || !constant_time_equals(*sent_secret, secret_) ||
      (sent_origin && *sent_origin != origin())) {
    return responder.respond(403, "text/plain", "forbidden");
  }
  // With exceptions off, bad JSON gives a discarded value, which is not an object and ends as a
  // 400.
  json body = json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string())
    return responder.respond(400, "text/plain", "malformed command request");

  CommandCall call;
  call.command = body["cmd"];
  call.window = body.value("window", std::string("main"));
  if (body.contains("args") && body["args"].is_object()) call.args = body["args"];
  std::mutex write_mutex;
  // The status goes out before the command runs, so a command that fails still answers 200 and
  // reports its failure in the last line.
  if (!responder.start(200, "application/x-ndjson")) return;
  // The sink borrows this call's mutex and responder, so a handler must not use it after it has
  // returned.
  call.send = [&](int64_t channel, const json& message) {
    std::lock_guard<std::mutex> lock(write_mutex);
    responder.write(json{{"channel", channel}, {"message", message}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
  };
  CommandResult result = error("");
  try {
    result = router_.invoke(call);
  } catch (const shell::Panic& panic) {
    result = error("command " + call.command + " failed: " + panic.info.message.value_or("internal error"));
  } catch (const std::exception& e) {
    // A broken handler fails its command, not the program.
    shell::run_panic_hook(shell::panic_info_for(e));
    result = error("command " + call.command + " failed: " + e.what());
  }
  std::lock_guard<std::mutex> lock(write_mutex);
  if (result) responder.write(json{{"ok", *result}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
  else responder.write(json{{"error", result.error()}}.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

}  // namespace corvane::framework
