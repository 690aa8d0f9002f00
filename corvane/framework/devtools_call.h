// One DevTools protocol call made for a worker thread: the call is posted to the main thread,
// which starts it on the web view; the worker waits for the reply on a one-shot channel and
// turns it into the method's JSON result or an error text.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "corvane/result.h"

namespace corvane::framework {

// Starts a call on the web view; `reply` gets the result's JSON text or the system's message.
using DevToolsStart =
    std::function<void(const std::string& method, const std::string& params_json, std::function<void(Result<std::string>)> reply)>;
// Runs a task on the main thread; false when it could not be posted.
using MainThreadPost = std::function<Status(std::function<void()> task)>;

Result<nlohmann::json> call_devtools_method(const MainThreadPost& post, const DevToolsStart& start,
                                            const std::string& method, const nlohmann::json& params,
                                            std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace corvane::framework
