// resolve_dropped_file_paths: turns a file list the page parked under a token in
// __SNIPLINE_DROPPED_FILES__ into absolute paths by asking the web view's DevTools protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "corvane/result.h"

namespace corvane::commands {

// One DevTools protocol call: the method's JSON result or an error text.
using DevToolsCall = std::function<Result<nlohmann::json>(const std::string& method, const nlohmann::json& params)>;

bool is_valid_drop_token(std::string_view token);

// The (index, object id) of one property descriptor of a Runtime.getProperties result, or
// nothing when it is not a list element holding a remote object.
std::optional<std::pair<uint64_t, std::string>> read_file_list_entry(const nlohmann::json& descriptor);

// The paths of the File objects in a remote FileList, in index order, without items lacking a
// path and without repeats under ASCII case folding. The caller releases the objects.
Result<std::vector<std::string>> file_list_paths(const DevToolsCall& devtools, const std::string& list_object_id);

// Never runs on the main thread: every call waits for the main thread to perform it.
Result<std::vector<std::string>> resolve_dropped_files_blocking(const DevToolsCall& devtools, std::string_view token);

}  // namespace corvane::commands
