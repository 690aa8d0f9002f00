/*
 * Keeps two tables of named handlers and decides whether a page's call may run. invoke() tries the
 * shell's commands first and puts plugin commands through the permission set; thread_for() tells
 * the caller where to run a command, and invoke() itself switches no thread. The tables have no
 * lock, so commands must be registered before calls arrive from other threads.
 */
#include "corvane/framework/command_router.h"

namespace corvane::framework {

namespace {

Error invalid_args(const CommandCall& call, const std::string& name, const std::string& why) {
  return error("invalid args `" + name + "` for command `" + call.command + "`: " + why);
}

}  // namespace

Result<std::string> string_arg(const CommandCall& call, const std::string& name) {
  auto it = call.args.find(name);
  if (it == call.args.end()) return invalid_args(call, name, "command " + call.command + " missing required key " + name);
  if (!it->is_string()) return invalid_args(call, name, "invalid type: expected a string");
  return it->get<std::string>();
}

// Takes an object such as {"__channel": 7} and returns 7; a fraction or a text as the id is
// refused. The object test must come before the member is read.
Result<int64_t> channel_arg(const CommandCall& call, const std::string& name) {
  auto it = call.args.find(name);
  if (it == call.args.end() || !it->is_object() || !it->contains("__channel") || !(*it)["__channel"].is_number_integer())
    return invalid_args(call, name, "expected a callback");
  return (*it)["__channel"].get<int64_t>();
}

// Registering a name again replaces the earlier handler and thread.
void CommandRouter::add_shell_command(const std::string& name, CommandHandler handler, CommandThread thread) {
  shell_commands_[name] = Entry{std::move(handler), thread};
}

void CommandRouter::add_plugin_command(const std::string& key, CommandHandler handler, CommandThread thread) {
  plugin_commands_[key] = Entry{std::move(handler), thread};
}

// Looks in the same order as invoke(), so a name found in both tables gets the thread of the
// handler that will run.
CommandThread CommandRouter::thread_for(const std::string& command) const {
  if (auto shell = shell_commands_.find(command); shell != shell_commands_.end()) return shell->second.thread;
  if (auto plugin = plugin_commands_.find(command); plugin != plugin_commands_.end()) return plugin->second.thread;
  return CommandThread::Dispatcher;
}

CommandResult CommandRouter::invoke(const CommandCall& call) const {
  if (auto shell = shell_commands_.find(call.command); shell != shell_commands_.end()) return shell->second.handler(call);
  // rfind with position 0 matches at the start only, so a name with plugin: further in is simply
  // not found.
  if (call.command.rfind("plugin:", 0) != 0) return error("command " + call.command + " not found");
  // Checked before the lookup, so a refused call does not learn whether the command exists.
  if (!permissions_.allows(call.window, call.command))
    return error(call.command + " not allowed on window " + call.window + " by the application's permission set");
  auto plugin = plugin_commands_.find(call.command);
  if (plugin == plugin_commands_.end()) return error(call.command + " is not available in this desktop host");
  return plugin->second.handler(call);
}

}  // namespace corvane::framework
