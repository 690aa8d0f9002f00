/*
 * Runs the dialog against a fake page that answers DevTools methods from a list of files. The same
 * fake serves as both the waiting and the short caller, so its call log shows the whole sequence.
 * The tests check the answer for each mode, parts of the generated script and the final release of
 * the object group.
 */
#include "corvane/framework/file_dialog.h"

#include <gtest/gtest.h>

namespace corvane::framework {
namespace {

using nlohmann::json;

// A page whose file chooser "returns" the given files (nothing = the user cancelled).
struct ChooserPage {
  explicit ChooserPage(std::vector<std::string> chosen = {}, std::string relative = {})
      : files(std::move(chosen)), relative_of_first(std::move(relative)) {}
  std::vector<std::string> files;
  std::string relative_of_first;
  std::string expression;
  std::vector<std::string> calls;

  commands::DevToolsCall caller() {
    // Captures this, so the page must outlive the callers taken from it; both record into the same
    // log.
    return [this](const std::string& method, const json& params) -> Result<json> {
      calls.push_back(method);
      if (method == "Runtime.evaluate") {
        expression = params["expression"];
        EXPECT_TRUE(params["userGesture"].get<bool>());
        EXPECT_TRUE(params["awaitPromise"].get<bool>());
        // A null result carries no objectId, which is how the dialog recognizes a cancelled
        // choice.
        if (files.empty()) return json{{"result", {{"type", "object"}, {"subtype", "null"}, {"value", nullptr}}}};
        return json{{"result", {{"type", "object"}, {"objectId", "list"}}}};
      }
      if (method == "Runtime.getProperties") {
        json props = json::array();
        // Mirrors how a file list is described: one property per index plus "length". Each file's
        // object id is its index as text, so the file info branch can turn "1" back into files[1].
        for (size_t i = 0; i < files.size(); ++i) {
          std::string id = std::to_string(i);
          props.push_back({{"name", id}, {"value", {{"objectId", id}}}});
        }
        props.push_back({{"name", "length"}, {"value", {{"type", "number"}, {"value", files.size()}}}});
        return json{{"result", props}};
      }
      if (method == "DOM.getFileInfo") return json{{"path", files.at(std::stoul(params["objectId"].get<std::string>()))}};
      if (method == "Runtime.callFunctionOn") return json{{"result", {{"type", "string"}, {"value", relative_of_first}}}};
      return json::object();
    };
  }
};

TEST(FileDialog, AnswersByMode) {
  {
    SCOPED_TRACE("several demo files");
    ChooserPage page({"/home/u/a.dem", "/home/u/b.dem"});
    // Two files with multiple set must come back as an array, in the order the page listed them.
    json options = {{"multiple", true}, {"filters", {{{"name", "CS2 Demo"}, {"extensions", {"dem"}}}}}};
    auto answer = open_file_dialog(page.caller(), page.caller(), options);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(*answer, json({"/home/u/a.dem", "/home/u/b.dem"}));
    EXPECT_NE(page.expression.find("input.accept = \".dem\""), std::string::npos);
    // The group has to be released last, since the file handles are needed until the paths are
    // read.
    EXPECT_EQ(page.calls.back(), "Runtime.releaseObjectGroup");
  }
  {
    SCOPED_TRACE("one file");
    ChooserPage page({"/home/u/a.dem"});
    EXPECT_EQ(*open_file_dialog(page.caller(), page.caller(), json::object()), json("/home/u/a.dem"));
  }
  {
    SCOPED_TRACE("a folder: the first file's path without its relative part");
    ChooserPage page({"/data/demos/2026/match.dem"}, "demos/2026/match.dem");
    // The relative path has two slashes, so two levels are removed: first "match.dem", then
    // "2026".
    EXPECT_EQ(*open_file_dialog(page.caller(), page.caller(), {{"directory", true}}), json("/data/demos"));
    EXPECT_NE(page.expression.find("input.webkitdirectory = true"), std::string::npos);
  }
  {
    SCOPED_TRACE("cancelled");
    ChooserPage page;
    // Null is expected even with multiple set, not an empty list, and the group is still released.
    EXPECT_TRUE(open_file_dialog(page.caller(), page.caller(), {{"multiple", true}})->is_null());
    EXPECT_EQ(page.calls.back(), "Runtime.releaseObjectGroup");
  }
}

TEST(FileDialog, AcceptList) {
  // The "*" adds nothing to the list, so only the two named extensions remain, joined across both
  // filters.
  EXPECT_EQ(accept_list(json::parse(R"([{"name":"Demo","extensions":["dem"]},{"name":"Video","extensions":["mp4","*"]}])")),
            ".dem,.mp4");
  // A bare JSON string is not an array of filters and gives an empty list instead of an exception.
  EXPECT_EQ(accept_list(json::parse(R"("dem")")), "");
}

}  // namespace
}  // namespace corvane::framework
