// Named commands between the page and the program. The shell's own commands are callable by
// the page without a permission entry; a plugin command ("plugin:<name>|<command>") runs only
// when the permission set allows it for the calling window. Each command names the thread it
// runs on: the main thread (quick window and toolkit work), the command dispatcher (one
// thread, commands in order) or the blocking pool (commands that wait for a long time).
#pragma once

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "corvane/context/application_context.h"
#include "corvane/result.h"

namespace corvane::framework {

// Streams one message to a callback the page passed as an argument.
using ChannelSink = std::function<void(int64_t channel, const nlohmann::json& message)>;

struct CommandCall {
  std::string window;
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  ChannelSink send = [](int64_t, const nlohmann::json&) {};
};

using CommandResult = Result<nlohmann::json>;
using CommandHandler = std::function<CommandResult(const CommandCall&)>;

enum class CommandThread { Main, Dispatcher, Blocking };

// A text argument, or the command layer's refusal when it is missing or not a text.
Result<std::string> string_arg(const CommandCall& call, const std::string& name);
// The channel id the page passed for a callback argument.
Result<int64_t> channel_arg(const CommandCall& call, const std::string& name);

class CommandRouter {
 public:
  explicit CommandRouter(context::PermissionSet permissions) : permissions_(std::move(permissions)) {}

  void add_shell_command(const std::string& name, CommandHandler handler,
                         CommandThread thread = CommandThread::Dispatcher);
  // `key` is "plugin:<name>|<command>".
  void add_plugin_command(const std::string& key, CommandHandler handler,
                          CommandThread thread = CommandThread::Dispatcher);

  CommandResult invoke(const CommandCall& call) const;
  // Where `command` runs; unknown and refused commands answer from the dispatcher.
  CommandThread thread_for(const std::string& command) const;
  const context::PermissionSet& permissions() const { return permissions_; }

 private:
  context::PermissionSet permissions_;
  struct Entry {
    CommandHandler handler;
    CommandThread thread;
  };
  std::map<std::string, Entry> shell_commands_;
  std::map<std::string, Entry> plugin_commands_;
};

}  // namespace corvane::framework
