/*
 * Turns an asynchronous web view call into a blocking one. The posted task and the reply handler
 * share one sender, while the waiting caller holds only the channel, so the wait ends on a reply,
 * on the last sender reference going away, or on the limit. The reply text is then parsed, and a
 * protocol error member becomes an error.
 */
#include "corvane/framework/devtools_call.h"

#include <condition_variable>
#include <mutex>
#include <optional>

#include "corvane/text.h"

namespace corvane::framework {

using nlohmann::json;

namespace {

// A channel of capacity one whose sending half may be dropped without a message.
struct ReplyChannel {
  std::mutex mutex;
  std::condition_variable ready;
  // Checked before sender_gone, so a reply followed at once by the sender's destruction still
  // counts as a reply.
  std::optional<Result<std::string>> value;
  bool sender_gone = false;
};

// The sending half: the first reply wins; dropping it without a reply closes the channel.
class ReplySender {
 public:
  explicit ReplySender(std::shared_ptr<ReplyChannel> channel) : channel_(std::move(channel)) {}
  ReplySender(const ReplySender&) = delete;
  ~ReplySender() {
    std::lock_guard<std::mutex> lock(channel_->mutex);
    channel_->sender_gone = true;
    channel_->ready.notify_all();
  }
  void send(Result<std::string> reply) {
    std::lock_guard<std::mutex> lock(channel_->mutex);
    if (!channel_->value) channel_->value = std::move(reply);
    channel_->ready.notify_all();
  }

 private:
  std::shared_ptr<ReplyChannel> channel_;
};

}  // namespace

Result<json> call_devtools_method(const MainThreadPost& post, const DevToolsStart& start, const std::string& method,
                                  const json& params, std::chrono::milliseconds limit) {
  auto channel = std::make_shared<ReplyChannel>();
  std::string params_json = params.dump(-1, ' ', false, json::error_handler_t::replace);
  {
    // This scope drops the caller's own reference before the wait; if it lived on, sender_gone
    // could not become true and a dropped handler would look like a slow one.
    auto sender = std::make_shared<ReplySender>(channel);
    auto posted = post([start, method, params_json, sender]() mutable {
      start(method, params_json, [sender](Result<std::string> reply) { sender->send(std::move(reply)); });
      // The task object may outlive its run, so it gives up its reference here and leaves the
      // handler's copy to decide when the channel closes.
      sender.reset();
    });
    if (!posted) return posted.error();
  }
  std::unique_lock<std::mutex> lock(channel->mutex);
  bool answered = channel->ready.wait_for(lock, limit, [&] { return channel->value.has_value() || channel->sender_gone; });
  if (!answered) return error(fill("{} timed out: timed out waiting on channel", {method}));
  if (!channel->value) return error(fill("{} timed out: channel is empty and sending half is closed", {method}));
  Result<std::string> reply = std::move(*channel->value);
  lock.unlock();
  if (!reply) return reply.error();
  json value;
  try {
    value = json::parse(*reply);
  } catch (const json::parse_error& e) {
    return error(fill("invalid {} response: {}", {method, e.what()}));
  }
  // An "error" member means failure whatever its value, and its JSON is appended to the method
  // name.
  if (value.is_object() && value.contains("error"))
    return error(fill("{} failed: {}", {method, value["error"].dump(-1, ' ', false, json::error_handler_t::replace)}));
  return value;
}

}  // namespace corvane::framework
