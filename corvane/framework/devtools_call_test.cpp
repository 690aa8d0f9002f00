#include "corvane/framework/devtools_call.h"

#include <gtest/gtest.h>

#include <thread>

namespace corvane::framework {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Runs posted tasks on a thread of its own, as the main thread would.
MainThreadPost threaded_post() {
  return [](std::function<void()> task) -> Status {
    // Detached because the caller learns of the outcome through the channel and has no thread
    // handle to join.
    std::thread(std::move(task)).detach();
    return ok();
  };
}

// The reply is captured by value, so the returned function can be used after the argument is gone.
DevToolsStart replying(Result<std::string> reply) {
  return [reply](const std::string&, const std::string&, std::function<void(Result<std::string>)> done) { done(reply); };
}

TEST(DevToolsCall, TurnsRepliesIntoResultsAndErrorTexts) {
  struct Case {
    const char* name;
    Result<std::string> reply;
    bool ok;
    std::string text;  // the error, or the result's dump
  } cases[] = {
      {"result", std::string(R"({"result":{"objectId":"1"}})"), true, R"({"result":{"objectId":"1"}})"},
      {"protocol error member", std::string(R"({"error":{"code":-32000,"message":"x"}})"), false,
       R"(DOM.getFileInfo failed: {"code":-32000,"message":"x"})"},
      {"system message passes unchanged", error("The parameter is incorrect."), false, "The parameter is incorrect."},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = call_devtools_method(threaded_post(), replying(c.reply), "DOM.getFileInfo", {{"objectId", "1"}});
    // Asserted, not expected: the next line picks the result or the error by has_value(), and
    // comparing the wrong one would only add noise.
    ASSERT_EQ(got.has_value(), c.ok);
    EXPECT_EQ(got.has_value() ? got->dump() : got.error().text, c.text);
  }
  auto invalid = call_devtools_method(threaded_post(), replying(std::string("{oops")), "Runtime.evaluate", json::object());
  ASSERT_FALSE(invalid.has_value());
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // parser's own wording open.
  EXPECT_EQ(invalid.error().text.rfind("invalid Runtime.evaluate response: ", 0), 0u);
}

TEST(DevToolsCall, PassesTheParametersAsCompactJson) {
  std::string seen_method, seen_params;
  DevToolsStart start = [&](const std::string& m, const std::string& p, std::function<void(Result<std::string>)> done) {
    // Both strings are written before done() runs. The reply passes through the channel's mutex,
    // which makes these writes visible to the test thread once the call returns.
    seen_method = m;
    seen_params = p;
    done(std::string("{}"));
  };
  ASSERT_TRUE(call_devtools_method(threaded_post(), start, "Runtime.releaseObjectGroup", {{"objectGroup", "g 1"}}).has_value());
  EXPECT_EQ(seen_method, "Runtime.releaseObjectGroup");
  EXPECT_EQ(seen_params, R"({"objectGroup":"g 1"})");
}

TEST(DevToolsCall, NoReplyAndDroppedReplies) {
  // The web view keeps the handler but never calls it.
  std::function<void(Result<std::string>)> kept;
  // Keeping the handler keeps its sender alive, so the channel stays open and only the 100 ms
  // limit can end the wait.
  DevToolsStart silent = [&](const std::string&, const std::string&, std::function<void(Result<std::string>)> done) {
    kept = std::move(done);
  };
  EXPECT_EQ(call_devtools_method(threaded_post(), silent, "Runtime.evaluate", json::object(), 100ms).error().text,
            "Runtime.evaluate timed out: timed out waiting on channel");
  kept = nullptr;

  // The handler is dropped without a reply (the window went away).
  DevToolsStart dropping = [](const std::string&, const std::string&, std::function<void(Result<std::string>)>) {};
  // The handler dies with the start function's parameter, which closes the channel. The 2 s limit
  // is just an upper bound, and the different text shows which way the wait ended.
  EXPECT_EQ(call_devtools_method(threaded_post(), dropping, "DOM.getFileInfo", json::object(), 2s).error().text,
            "DOM.getFileInfo timed out: channel is empty and sending half is closed");

  // A refused post returns its error without a method prefix, and the start function is not run.
  MainThreadPost refusing = [](std::function<void()>) -> Status { return error("event loop closed"); };
  EXPECT_EQ(call_devtools_method(refusing, replying(std::string("{}")), "DOM.getFileInfo", json::object()).error().text,
            "event loop closed");
}

}  // namespace
}  // namespace corvane::framework
