/*
 * Opens the page's file input by evaluating a script and waits for its promise, which yields a
 * handle to the chosen file list or null. The handle is then resolved to paths through further
 * DevTools calls, and for a folder the path is cut back to the folder itself. Remote objects are
 * put in a group named for this dialog, which must be released after the last use of the handle on
 * each way out.
 */
#include "corvane/framework/file_dialog.h"

#include <atomic>
#include <filesystem>

namespace corvane::framework {

using nlohmann::json;

// Joins the extensions of all filters into one list, as the input element has no separate named
// filters. Malformed entries are skipped, and input that is not an array gives an empty string.
std::string accept_list(const json& filters) {
  std::string accept;
  if (!filters.is_array()) return accept;
  for (const json& filter : filters) {
    if (!filter.is_object() || !filter.contains("extensions") || !filter["extensions"].is_array()) continue;
    for (const json& ext : filter["extensions"]) {
      if (!ext.is_string() || ext.get<std::string>().empty() || ext == "*") continue;
      if (!accept.empty()) accept.push_back(',');
      accept.push_back('.');
      accept += ext.get_ref<const std::string&>();
    }
  }
  return accept;
}

namespace {

// A distinct number for each dialog keeps the release of one group from freeing the handles of
// another that is still open.
std::atomic<int> next_group{1};

std::string chooser_expression(bool directory, bool multiple, const std::string& accept) {
  // The accept list is inserted through json dump, which quotes and escapes it into a valid script
  // string. A folder choice also sets multiple, since it delivers the files inside the folder.
  return "new Promise((resolve) => {"
         " const input = document.createElement('input'); input.type = 'file';"
         " input.multiple = " + std::string(multiple || directory ? "true" : "false") + ";"
         " input.webkitdirectory = " + std::string(directory ? "true" : "false") + ";"
         " input.accept = " + json(accept).dump() + "; input.style.display = 'none';"
         " document.documentElement.appendChild(input);"
         " const finish = (value) => { input.remove(); resolve(value); };"
         " input.addEventListener('change', () => finish(input.files.length ? input.files : null), { once: true });"
         " input.addEventListener('cancel', () => finish(null), { once: true });"
         " input.click(); })";
}

// A chosen folder is the first file's path without its path relative to the folder.
std::string folder_of(const std::string& file_path, const std::string& relative) {
  std::filesystem::path folder = file_path;
  // One parent step per slash: "/data/demos/2026/match.dem" with "demos/2026/match.dem" has two,
  // so the result is "/data/demos".
  size_t depth = static_cast<size_t>(std::count(relative.begin(), relative.end(), '/'));
  for (size_t i = 0; i < depth; ++i) folder = folder.parent_path();
  return folder.string();
}

}  // namespace

Result<json> open_file_dialog(const commands::DevToolsCall& wait_for_user, const commands::DevToolsCall& devtools,
                              const json& options) {
  bool directory = options.value("directory", false);
  bool multiple = options.value("multiple", false);
  std::string group = "corvane-file-dialog-" + std::to_string(next_group++);
  // Browsers open a chooser only on a user gesture, so the call claims one. awaitPromise holds the
  // reply until the user decides, and returnByValue is false because file paths can be read only
  // through an object handle.
  auto chosen = wait_for_user("Runtime.evaluate", {{"expression", chooser_expression(directory, multiple, accept_list(options.value("filters", json::array())))},
                                                   {"objectGroup", group},
                                                   {"userGesture", true},
                                                   {"awaitPromise", true},
                                                   {"returnByValue", false}});
  auto release = [&] { (void)devtools("Runtime.releaseObjectGroup", {{"objectGroup", group}}); };
  if (!chosen) {
    release();
    return Error{chosen.error()};
  }
  json::json_pointer id_path("/result/objectId");
  // A cancelled choice resolves to null, which has no objectId, and so becomes a null answer and
  // not an error.
  if (!chosen->contains(id_path) || !chosen->at(id_path).is_string()) {
    release();
    return json(nullptr);
  }
  std::string list_id = chosen->at(id_path);
  auto paths = commands::file_list_paths(devtools, list_id);
  if (!paths) {
    release();
    return Error{paths.error()};
  }
  json answer = nullptr;
  if (directory && !paths->empty()) {
    // DevTools gives full file paths but not the chosen folder; the first file's relative path
    // tells how many levels to remove.
    auto relative = devtools("Runtime.callFunctionOn",
                             {{"functionDeclaration", "function() { return this[0].webkitRelativePath; }"},
                              {"objectId", list_id},
                              {"returnByValue", true}});
    json::json_pointer value_path("/result/value");
    if (relative && relative->contains(value_path) && relative->at(value_path).is_string())
      answer = folder_of(paths->front(), relative->at(value_path).get<std::string>());
  } else if (!paths->empty()) {
    answer = multiple ? json(*paths) : json(paths->front());
  }
  release();
  return answer;
}

}  // namespace corvane::framework
