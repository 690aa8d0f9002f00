// The shell's own minimal HTTP/1.1 client for its backend: one request per connection, no
// body, the whole answer read until the server closes and handed back unparsed. Any failure
// gives nothing; callers decide what that means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell {

inline constexpr uint16_t kBackendPort = 19871;

// `read_timeout_s` bounds every single read. `port` is the backend's port (tests use others).
// `locale`, when not empty, goes out as the interface's language header, so that a text the
// backend answers with is in the language the user reads.
std::optional<std::string> backend_http_request(std::string_view method, std::string_view path, int read_timeout_s,
                                                uint16_t port = kBackendPort, std::string_view locale = {});

// One line for the log: the answer's status line and its body, line breaks as spaces.
std::string answer_summary(std::string_view answer);

}  // namespace corvane::shell
