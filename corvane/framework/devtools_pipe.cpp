/*
 * Multiplexes calls and events over two descriptors. A call stores its handler under a fresh id
 * and writes one message; the reader thread splits the incoming bytes at NUL, matches replies to
 * handlers by id and passes other messages with a method to the listener. The mutex guards the id
 * counter, the pending handlers and the order of writes. When reading ends, the remaining handlers
 * get nothing and the close callback runs last.
 */
#include "corvane/framework/devtools_pipe.h"

#include <unistd.h>

#include <cerrno>
#include <future>

namespace corvane::framework {

using nlohmann::json;

DevToolsPipe::DevToolsPipe(int write_fd, int read_fd, EventHandler on_event, std::function<void()> on_closed)
    : write_fd_(write_fd), read_fd_(read_fd), on_event_(std::move(on_event)), on_closed_(std::move(on_closed)) {
  reader_ = std::thread([this] { read_loop(); });
}

DevToolsPipe::~DevToolsPipe() {
  ::close(write_fd_);
  // The join waits until read() reports an end or an error, which normally follows once the other
  // side sees its input closed. The read descriptor stays open until then because the loop still
  // uses it.
  reader_.join();
  ::close(read_fd_);
}

void DevToolsPipe::send(const std::string& method, const json& params, const std::string& session, ReplyHandler done) {
  std::string message;
  {
    // Held across the write so that messages from several threads cannot interleave, and so that
    // the handler is stored before its reply can be looked up.
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
      done(std::nullopt);
      return;
    }
    int64_t id = next_id_++;
    pending_[id] = std::move(done);
    json call = {{"id", id}, {"method", method}, {"params", params.is_null() ? json::object() : params}};
    if (!session.empty()) call["sessionId"] = session;
    message = call.dump(-1, ' ', false, json::error_handler_t::replace);
    // dump() escapes control characters, so this terminator is the only NUL in the message.
    message.push_back('\0');
    std::string_view rest = message;
    // write() may take only part of a large message; the rest is sent from where it stopped.
    while (!rest.empty()) {
      ssize_t n = ::write(write_fd_, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
  }
}

std::optional<DevToolsPipe::Reply> DevToolsPipe::call(const std::string& method, const json& params,
                                                      const std::string& session, std::chrono::milliseconds limit) {
  // Shared because the handler must be copyable, and because a reply arriving after the timeout
  // still needs a live promise to set.
  auto promise = std::make_shared<std::promise<std::optional<Reply>>>();
  auto future = promise->get_future();
  send(method, params, session, [promise](std::optional<Reply> reply) { promise->set_value(std::move(reply)); });
  if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
  return future.get();
}

void DevToolsPipe::read_loop() {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(read_fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    size_t end;
    // One chunk can hold several messages or only part of one; an unfinished tail stays in the
    // buffer for the next read.
    while ((end = buffer.find('\0')) != std::string::npos) {
      json message = json::parse(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(end), nullptr, false);
      buffer.erase(0, end + 1);
      if (message.is_discarded()) continue;
      if (message.contains("id")) {
        // Moved out under the lock but run after it is released, so a handler can send another
        // call without deadlocking.
        ReplyHandler done;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          auto it = pending_.find(message["id"].get<int64_t>());
          if (it == pending_.end()) continue;
          done = std::move(it->second);
          pending_.erase(it);
        }
        if (message.contains("error")) done(Reply{false, message["error"]});
        else done(Reply{true, message.value("result", json::object())});
      } else if (message.contains("method") && on_event_) {
        on_event_(message["method"], message.value("params", json::object()), message.value("sessionId", ""));
      }
    }
  }
  std::map<int64_t, ReplyHandler> abandoned;
  {
    // Setting closed_ and taking the handlers under one lock leaves no gap: a send either got its
    // handler into this map or sees the closed pipe.
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    abandoned.swap(pending_);
  }
  for (auto& [id, done] : abandoned) done(std::nullopt);
  if (on_closed_) on_closed_();
}

}  // namespace corvane::framework
