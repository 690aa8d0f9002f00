/*
 * Turns a page's dropped FileList into file paths through DevTools calls. The token selects the
 * list in a page global; evaluating that expression yields a remote object id, the list's
 * properties yield one object id per element, and a file-info call on each yields its path. The
 * remote objects share a group named after the token, which is released once the paths have been
 * read.
 */
#include "corvane/commands/dropped_files.h"

#include <algorithm>
#include <limits>

#include "corvane/shell/shell_texts.h"
#include "corvane/text.h"

namespace corvane::commands {

using nlohmann::json;

// The token becomes part of a script expression and a group name, so only 1 to 128 ASCII letters,
// digits, underscores and hyphens pass.
bool is_valid_drop_token(std::string_view token) {
  if (token.empty() || token.size() > 128) return false;
  return std::all_of(token.begin(), token.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
  });
}

namespace {

std::optional<uint64_t> parse_index(std::string_view text) {
  // One leading plus is accepted, so "+3" gives 3, while a lone "+" is empty after this and gives
  // nothing.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, as unsigned overflow would wrap silently. With 1844674407370955161
    // so far, a next digit 5 gives exactly the 64-bit maximum, and 6 is refused.
    if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The result points into value, so it is usable only while that JSON lives. Checking contains
// first keeps at from throwing on an absent path.
const json* pointer(const json& value, const char* path) {
  json::json_pointer p(path);
  return value.contains(p) ? &value.at(p) : nullptr;
}

}  // namespace

std::optional<std::pair<uint64_t, std::string>> read_file_list_entry(const json& descriptor) {
  const json* name = pointer(descriptor, "/name");
  const json* object_id = pointer(descriptor, "/value/objectId");
  if (!name || !name->is_string() || !object_id || !object_id->is_string()) return std::nullopt;
  auto index = parse_index(name->get_ref<const std::string&>());
  if (!index) return std::nullopt;
  return std::make_pair(*index, object_id->get<std::string>());
}

Result<std::vector<std::string>> resolve_dropped_files_blocking(const DevToolsCall& devtools, std::string_view token) {
  if (!is_valid_drop_token(token)) return error(texts::kInvalidDropToken);
  std::string group = fill("snipline-file-drop-{}", {token});
  std::string expression =
      fill("globalThis.__SNIPLINE_DROPPED_FILES__?.[{}] ?? null", {json(std::string(token)).dump()});

  // The list must come back as a remote handle, not a JSON copy, because the next call needs its
  // object id. A missing table or entry evaluates to null, which has no id.
  auto evaluated = devtools("Runtime.evaluate", {{"expression", expression},
                                                 {"objectGroup", group},
                                                 {"returnByValue", false},
                                                 {"awaitPromise", false}});
  if (!evaluated) return evaluated.error();
  const json* list_id = pointer(*evaluated, "/result/objectId");
  if (!list_id || !list_id->is_string()) return error(texts::kDroppedListUnavailable);

  // The result is kept unchecked so that the group is released on failure too; the release's own
  // outcome does not affect what is returned.
  auto paths = file_list_paths(devtools, list_id->get<std::string>());
  (void)devtools("Runtime.releaseObjectGroup", {{"objectGroup", group}});
  return paths;
}

Result<std::vector<std::string>> file_list_paths(const DevToolsCall& devtools, const std::string& list_object_id) {
  auto properties = devtools("Runtime.getProperties",
                             {{"objectId", list_object_id}, {"ownProperties", true}, {"generatePreview", false}});
  if (!properties) return properties.error();
  std::vector<std::pair<uint64_t, std::string>> entries;
  if (const json* result = pointer(*properties, "/result"); result && result->is_array()) {
    for (const json& descriptor : *result) {
      if (auto entry = read_file_list_entry(descriptor)) entries.push_back(std::move(*entry));
    }
  }
  // Numeric order puts 2 before 10, where the names as text would sort the other way.
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<std::string> paths;
  for (const auto& [index, object_id] : entries) {
    auto info = devtools("DOM.getFileInfo", {{"objectId", object_id}});
    // A failed call abandons the whole list, while an item that merely lacks a path is skipped.
    if (!info) return info.error();
    const json* path = pointer(*info, "/path");
    if (!path || !path->is_string()) continue;
    std::string_view trimmed = trim(path->get_ref<const std::string&>());
    if (trimmed.empty()) continue;
    // The first spelling in index order is the one kept.
    bool seen = std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return equals_ignore_ascii_case(p, trimmed); });
    if (!seen) paths.emplace_back(trimmed);
  }
  return paths;
}


}  // namespace corvane::commands
