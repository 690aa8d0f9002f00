/*
 * Runs the drop resolver against an in-memory page that answers the DevTools methods it uses. The
 * tests cover token checks, ordering and filtering of elements, release of the object group, and
 * the parsing of single property descriptors. The journal of method names lets them check which
 * calls were made as well as what came back.
 */
#include "corvane/commands/dropped_files.h"

#include <gtest/gtest.h>

#include <map>

namespace corvane::commands {
namespace {

using nlohmann::json;

// A DevTools endpoint over a made-up page: the dropped list under one token, file objects
// with the given paths (nothing for an item without a path), and a journal of calls.
struct FakePage {
  std::string token = "lq3k2_1";
  json properties = json::array();
  // Keyed by object id; add fills it together with properties, so that each listed element has an
  // answer to DOM.getFileInfo.
  std::map<std::string, json> file_info;
  std::vector<std::string> calls;
  std::string group;
  // Names the one method that should fail; when empty, no failure is injected.
  std::optional<std::string> fail_method;

  DevToolsCall caller() {
    // The callable holds a pointer to this page, so the page must outlive it.
    return [this](const std::string& method, const json& params) -> Result<json> {
      // Recorded before the failure check, so failed calls appear in the journal too.
      calls.push_back(method);
      if (fail_method && *fail_method == method) return error(method + " failed: {\"code\":-32000}");
      if (method == "Runtime.evaluate") {
        group = params["objectGroup"].get<std::string>();
        EXPECT_EQ(params["returnByValue"], false);
        EXPECT_EQ(params["awaitPromise"], false);
        std::string expected = "globalThis.__SNIPLINE_DROPPED_FILES__?.[\"" + token + "\"] ?? null";
        // Any other token or expression gets a null result without an objectId, which the resolver
        // reports as an unavailable list.
        if (params["expression"] != expected) return json{{"result", {{"type", "object"}, {"value", nullptr}}}};
        return json{{"result", {{"type", "object"}, {"objectId", "list-1"}}}};
      }
      if (method == "Runtime.getProperties") {
        EXPECT_EQ(params["objectId"], "list-1");
        EXPECT_EQ(params["ownProperties"], true);
        return json{{"result", properties}};
      }
      if (method == "DOM.getFileInfo") return file_info.at(params["objectId"].get<std::string>());
      if (method == "Runtime.releaseObjectGroup") return json::object();
      return error("unexpected " + method);
    };
  }
  // Elements are listed in the order of the add calls, which lets a test present indexes out of
  // order. Without a path, the file info is an empty object, not an error.
  void add(const std::string& name, const std::string& object_id, std::optional<std::string> path) {
    properties.push_back({{"name", name}, {"value", {{"type", "object"}, {"objectId", object_id}}}});
    file_info[object_id] = path ? json{{"path", *path}} : json::object();
  }
};

TEST(DroppedFiles, TokenRules) {
  EXPECT_TRUE(is_valid_drop_token("lq3k2_1"));
  EXPECT_TRUE(is_valid_drop_token(std::string(128, 'a')));
  // Covers the empty token, one character over the limit, and characters outside the allowed set.
  // The last one holds a quote and a bracket that would end the string and the lookup in the
  // expression.
  for (std::string bad : {std::string(), std::string(129, 'a'), std::string("a.b"), std::string("a b"),
                          std::string("\"]);alert(1);//")}) {
    SCOPED_TRACE(bad);
    FakePage page;
    auto result = resolve_dropped_files_blocking(page.caller(), bad);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text, "invalid file drop token");
    // Rejection happens before the first DevTools call.
    EXPECT_TRUE(page.calls.empty());
  }
}

TEST(DroppedFiles, ResolvesInIndexOrderSkippingDuplicatesAndItemsWithoutPaths) {
  FakePage page;
  page.add("10", "f10", std::string("/home/u/Demo/B.dem"));
  page.add("2", "f2", std::string("  /home/u/demo/a.dem  "));
  // Not a number, so it is dropped before its file info is requested, and /nope cannot appear.
  page.add("length", "ignored", std::string("/nope"));
  page.add("+3", "f3", std::nullopt);       // an item without a file path
  page.add("4", "f4", std::string("/HOME/U/DEMO/A.DEM"));  // same path but for letter case
  page.add("5", "f5", std::string("   "));
  auto result = resolve_dropped_files_blocking(page.caller(), page.token);
  ASSERT_TRUE(result.has_value()) << result.error().text;
  // Indexes run 2, 3, 4, 5, 10: the first is trimmed and kept, 3 has no path, 4 repeats 2 but for
  // case, 5 is blank, and 10 is kept.
  EXPECT_EQ(*result, (std::vector<std::string>{"/home/u/demo/a.dem", "/home/u/Demo/B.dem"}));
  EXPECT_EQ(page.group, "snipline-file-drop-lq3k2_1");
  EXPECT_EQ(page.calls.front(), "Runtime.evaluate");
  EXPECT_EQ(page.calls.back(), "Runtime.releaseObjectGroup");
  EXPECT_EQ(page.calls.size(), 3u + 5u);  // evaluate, properties, release + one per counted element
}

TEST(DroppedFiles, MissingListAndFailingCalls) {
  {
    FakePage page;
    auto result = resolve_dropped_files_blocking(page.caller(), "other");
    EXPECT_EQ(result.error().text, "dropped FileList is unavailable");
    EXPECT_EQ(page.calls, std::vector<std::string>{"Runtime.evaluate"});  // nothing to release
  }
  {
    FakePage page;
    page.add("0", "f0", std::string("/a"));
    page.fail_method = "DOM.getFileInfo";
    auto result = resolve_dropped_files_blocking(page.caller(), page.token);
    EXPECT_EQ(result.error().text, "DOM.getFileInfo failed: {\"code\":-32000}");
    // The release still comes last although reading the file info failed.
    EXPECT_EQ(page.calls.back(), "Runtime.releaseObjectGroup");
  }
}

TEST(DroppedFiles, ListEntryNeedsAnIndexNameAndARemoteObject) {
  EXPECT_EQ(read_file_list_entry(json::parse(R"({"name":"+7","value":{"objectId":"x"}})")),
            std::make_pair(uint64_t{7}, std::string("x")));
  // A plain number has a value but no objectId, so it is not an element to look up.
  EXPECT_FALSE(read_file_list_entry(json::parse(R"({"name":"7","value":{"value":3}})")));
  EXPECT_FALSE(read_file_list_entry(json::parse(R"({"name":"-1","value":{"objectId":"x"}})")));
  EXPECT_FALSE(read_file_list_entry(json::parse(R"({"name":"++1","value":{"objectId":"x"}})")));
  // These 23 digits exceed the 20 that a 64-bit index can have.
  EXPECT_FALSE(read_file_list_entry(json::parse(R"({"name":"99999999999999999999999","value":{"objectId":"x"}})")));
}

}  // namespace
}  // namespace corvane::commands
