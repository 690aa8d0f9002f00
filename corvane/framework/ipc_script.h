// The document-start script that gives every page of our origin its channel to the program:
// window.__CS2_DESKTOP_IPC__ with invoke(command, args) and listen(event, handler). A call is
// one message to the web view's script message handler, answered with {ok} or {error};
// function arguments become channels whose messages the program delivers while the command
// runs. Every message carries this launch's secret, which only our top-level document gets:
// a frame of another origin that reaches the handler is refused.
#pragma once

#include <string>

namespace corvane::framework {

inline constexpr const char* kPageOrigin = "corvane://localhost";
inline constexpr const char* kIpcHandlerName = "corvaneIpc";
// The page function the program calls with (channel, message) for a channel argument.
inline constexpr const char* kChannelDeliveryGlobal = "__CORVANE_IPC_DELIVER__";

std::string ipc_init_script(const std::string& secret, const std::string& window_label);

// 32 random bytes as hex.
std::string make_ipc_secret();
bool constant_time_equals(const std::string& a, const std::string& b);

}  // namespace corvane::framework
