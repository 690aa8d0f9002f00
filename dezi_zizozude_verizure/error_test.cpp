/*
 * Exercises the error chain over both kinds of root, and the result helpers that carry errors
 * between functions. half, quarter and tessel_status act as small callers, so early returns and
 * added context can be checked on success as well as failure.
 */
#include "dezi_zizozude_verizure/error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace dezi {
namespace {

TEST(ErrorTest, ContextWrapsOutermostFirst) {
  // Every context() call here works on a temporary, so the && overload runs, and the last call
  // supplies the outermost message.
  Error e = Error::make(ErrorKind::Config, "root cause").context("middle").context("outer");
  EXPECT_EQ(e.kind(), ErrorKind::Config);
  EXPECT_EQ(e.message(), "outer");
  EXPECT_EQ(e.chain(), (std::vector<std::string>{"outer", "middle", "root cause"}));
  EXPECT_EQ(e.causes(), (std::vector<std::string>{"middle", "root cause"}));
  EXPECT_EQ(e.parser_error(), nullptr);
}

TEST(ErrorTest, ConstContextLeavesOriginalUnchanged) {
  const Error base = Error::make(ErrorKind::Output, "base");
  // base is const, so this takes the copying overload.
  Error wrapped = base.context("outer");
  EXPECT_EQ(base.chain(), (std::vector<std::string>{"base"}));
  EXPECT_EQ(wrapped.chain(), (std::vector<std::string>{"outer", "base"}));
}

TEST(ErrorTest, ParserErrorIsKeptUnchanged) {
  Error e = Error(tessel::ParserError::snap_decompress("corrupt input")).context("failed to decompress DEM_FileHeader");
  ASSERT_NE(e.parser_error(), nullptr);
  EXPECT_EQ(e.kind(), ErrorKind::Parser);
  EXPECT_EQ(e.parser_error()->kind(), tessel::ErrorKind::SnapDecompress);
  EXPECT_EQ(e.parser_error()->text(), "corrupt input");
  EXPECT_EQ(e.chain(), (std::vector<std::string>{"failed to decompress DEM_FileHeader", "corrupt input"}));
}

TEST(ErrorTest, ObserverErrorContributesItsWholeChain) {
  // The callback error carries a cause of its own, so the root adds two messages below the single
  // context.
  tessel::CallbackError cb("rewriter failed", tessel::CallbackError("field missing"));
  Error e = Error(tessel::ParserError(cb)).context("writer pass failed");
  EXPECT_EQ(e.chain(), (std::vector<std::string>{"writer pass failed", "rewriter failed", "field missing"}));
  EXPECT_EQ(e.message(), "writer pass failed");
}

TEST(ErrorTest, OsErrorKeepsErrnoAndSystemText) {
  Error e = Error::os(ENOENT);
  EXPECT_EQ(e.kind(), ErrorKind::Io);
  EXPECT_EQ(e.os_error(), ENOENT);
  EXPECT_EQ(e.message(), "No such file or directory (os error 2)");
}

// The failing number is part of the message, so a test can tell which halving failed.
Result<int> half(int v) {
  if (v % 2) return Error::make(ErrorKind::Internal, "odd " + std::to_string(v));
  return v / 2;
}

// Only the second halving adds context. 8 becomes 4 and then 2; 3 fails at once with "odd 3"
// alone; 6 becomes 3, which fails under a context that names the original 6.
Result<int> quarter(int v) {
  VANTORA_ASSIGN_OR_RETURN(int h, half(v));
  VANTORA_ASSIGN_OR_RETURN(int q, with_context(half(h), [&] { return "second halving of " + std::to_string(v); }));
  return q;
}

// Sends a demo-library status through from_tessel and VANTORA_TRY, so error conversion and early
// return are tested together.
Status tessel_status(bool fail) {
  tessel::Status s = fail ? tessel::Status(tessel::ParserError::wrong_magic()) : tessel::ok();
  VANTORA_TRY(from_tessel(std::move(s)));
  return ok();
}

TEST(ErrorTest, ResultMacrosPropagateAndAddContextOnlyOnFailure) {
  ASSERT_TRUE(quarter(8).has_value());
  EXPECT_EQ(*quarter(8), 2);
  auto first = quarter(3);
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(first.error().chain(), (std::vector<std::string>{"odd 3"}));
  auto second = quarter(6);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().chain(), (std::vector<std::string>{"second halving of 6", "odd 3"}));

  EXPECT_TRUE(tessel_status(false).has_value());
  auto failed = tessel_status(true);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().parser_error()->kind(), tessel::ErrorKind::WrongMagic);
  EXPECT_EQ(failed.error().message(), "Supports only Source 2 replays");
}

TEST(ErrorTest, TesselSubErrorsConvertImplicitly) {
  // ClassError is not a ParserError itself, so the constrained constructor template of Error
  // converts it first. That is why parser_error() is set and its kind is Class.
  Result<int> r = tessel::ClassError::not_found_by_id(7);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().parser_error()->kind(), tessel::ErrorKind::Class);
  EXPECT_EQ(r.error().message(), "Class not found for the given id 7");
}

}  // namespace
}  // namespace dezi
