#include "result/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace vantora {
namespace {

// A layer's error with a sub-error that converts into it implicitly and a code that must be
// named explicitly; move-only, so a copy anywhere on the error path fails to compile.
struct TableMissing {
  std::string table;
};
enum class Code { Cancelled, Truncated };
struct LayerError {
  LayerError(TableMissing missing) : text("no table " + missing.table) {}  // NOLINT: implicit
  explicit LayerError(Code code) : text(code == Code::Cancelled ? "cancelled" : "truncated") {}
  LayerError(LayerError&&) = default;
  LayerError& operator=(LayerError&&) = default;
  std::string text;
  std::unique_ptr<int> detail;
};

template <typename T>
using R = Result<T, LayerError>;
using Status = Result<void, LayerError>;

TEST(ResultTest, AnErrorThatConvertsImplicitlyMakesAFailure) {
  R<std::string> from_sub_error = TableMissing{"userinfo"};
  ASSERT_FALSE(from_sub_error);
  EXPECT_EQ(from_sub_error.error().text, "no table userinfo");

  Status status = TableMissing{"baseline"};
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().text, "no table baseline");
  EXPECT_TRUE(Status().has_value());

  // An error the layer makes only on purpose does not slip in through a return statement.
  static_assert(!std::is_convertible_v<Code, R<int>>);
  static_assert(!std::is_convertible_v<Code, Status>);
  static_assert(std::is_convertible_v<TableMissing, R<int>>);
}

R<std::unique_ptr<int>> parse(int v) {
  if (v < 0) return LayerError(Code::Truncated);
  return std::make_unique<int>(v);
}

R<int> doubled(int v) {
  VANTORA_ASSIGN_OR_RETURN(std::unique_ptr<int> p, parse(v));
  VANTORA_ASSIGN_OR_RETURN(auto q, parse(*p * 2));
  return *q;
}

Status checked(int v) {
  VANTORA_TRY(parse(v));
  VANTORA_TRY(doubled(v - 10));
  return {};
}

TEST(ResultTest, MacrosMoveTheValueOnAndReturnTheFirstError) {
  EXPECT_EQ(*doubled(21), 42);
  R<int> failed = doubled(-1);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().text, "truncated");

  EXPECT_TRUE(checked(12).has_value());
  EXPECT_EQ(checked(-3).error().text, "truncated");
  EXPECT_EQ(checked(5).error().text, "truncated");  // the second step failed

  R<std::unique_ptr<int>> value = parse(7);
  std::unique_ptr<int> taken = std::move(value).value();
  EXPECT_EQ(*taken, 7);
  LayerError error = parse(-1).error();
  EXPECT_EQ(error.text, "truncated");
}

}  // namespace
}  // namespace vantora
