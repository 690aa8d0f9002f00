/*
 * Pins down the wording of errors, the unwinding of callback causes and the early return of the
 * result macros. The texts are compared in full, so a change of wording in the library has to be
 * matched here. Three small helper functions, half, quarter and check_even, give the macros
 * something to propagate.
 */
#include "tessel/error.h"

#include <gtest/gtest.h>

namespace tessel {
namespace {

TEST(ParserErrorTest, DisplayTexts) {
  struct Case {
    // The implicit ParserError constructors let the rows below start from a ClassError,
    // EntityError or other specific error. The SerializerError row passes through EntityError on
    // its way.
    ParserError error;
    const char* text;
  };
  const Case cases[] = {
      {ParserError::io("disk gone"), "IO error: disk gone"},
      {ParserError::missing_string_table_rewrite_state(7), "Missing rewrite state for string table 7"},
      {ClassError::not_found_by_id(-1), "Class not found for the given id -1"},
      {ClassError::not_found_by_name("CFoo"), "Class not found for the given name CFoo"},
      {SerializerError{"m_iHealth"}, "No field path for given name m_iHealth"},
      {EntityError::index_not_found(12), "No entities found at index 12"},
      {EntityError::handle_not_found(99), "No entities found for handle 99"},
      {EntityError::class_id_not_found(-3), "No entities found for class with id -3"},
      {EntityError::class_name_not_found("CBar"), "No entities found for class with name CBar"},
      {EntityError::property_name_not_found("m_x", "CBaz", "1/0/3"),
       "No property found for name m_x (Class: CBaz, FieldPath: 1/0/3)"},
      {StringTableError::row_not_found_by_index(12, "userinfo"),
       "String table entry not found for the given index 12 (userinfo)"},
      {StringTableError::table_not_found_by_id(4), "String table not found for the given id 4"},
      {StringTableError::table_not_found_by_name("x"), "String table not found for the given name x"},
      {GameEventError::unknown_key("userid"), "Unknown key: userid"},
      {GameEventError::conversion("Bool(true)", "f32"), "Conversion error: Bool(true) -> f32"},
      {FieldValueError{"Float(1.0)", "bool"}, "Cannot convert Float(1.0) into bool"},
      {ParserError::unknown_enum_value(45), "unknown enumeration value 45"},
      {ParserError::wrong_magic(), "Supports only Source 2 replays"},
      {ParserError::replay_encoding(), "Wrong CDemoFileInfo offset"},
      {ParserError::protobuf_decode("failed to decode Protobuf message: X.y: bad"),
       "failed to decode Protobuf message: X.y: bad"},
      {ParserError::snap_decompress("corrupt input"), "corrupt input"},
  };
  for (const auto& c : cases) {
    // Adds the expected text to failure output, which shows which row of the table failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.error.display(), c.text);
    // Holds for each row because none is an ObserverError, the one kind that can have a cause.
    EXPECT_FALSE(c.error.cause().has_value());
  }
}

TEST(ParserErrorTest, ObserverErrorShowsOuterMessageAndReportsInnerCause) {
  ParserError plain = CallbackError("outer");
  EXPECT_EQ(plain.kind(), ErrorKind::ObserverError);
  EXPECT_EQ(plain.display(), "outer");
  EXPECT_FALSE(plain.cause().has_value());

  // The chain is {"outer", "middle", "inner"}, and each cause() drops the first message until one
  // is left, whose cause is empty.
  ParserError chained = CallbackError("outer", CallbackError("middle", CallbackError("inner")));
  EXPECT_EQ(chained.display(), "outer");
  auto cause = chained.cause();
  ASSERT_TRUE(cause.has_value());
  EXPECT_EQ(cause->display(), "middle");
  ASSERT_TRUE(cause->cause().has_value());
  EXPECT_EQ(cause->cause()->display(), "inner");
  EXPECT_FALSE(cause->cause()->cause().has_value());
}

TEST(ParserErrorTest, LibraryErrorWrappedByObserverKeepsItsText) {
  ParserError inner = EntityError::index_not_found(3);
  // Converts twice: the entity error becomes a one-message callback error, which then becomes a
  // ParserError of kind ObserverError. The text survives, the Entity kind does not.
  ParserError outer = to_callback_error(inner);
  EXPECT_EQ(outer.kind(), ErrorKind::ObserverError);
  EXPECT_EQ(outer.display(), "No entities found at index 3");
}

TEST(ParserErrorTest, DiagnosticForms) {
  EXPECT_EQ(ParserError::wrong_magic().debug(), "WrongMagic");
  // This kind names its field in braces, where the other kinds with a payload use parentheses.
  EXPECT_EQ(ParserError::missing_string_table_rewrite_state(7).debug(),
            "MissingStringTableRewriteState { table_id: 7 }");
  EXPECT_EQ(ParserError(ClassError::not_found_by_id(2)).debug(), "Class(ClassNotFoundById(2))");
}

Result<int> half(int v) {
  // Any nonzero remainder counts, so negative odd numbers, whose remainder is -1, fail as well.
  if (v % 2) return ParserError::io("odd");
  return v / 2;
}

Result<int> quarter(int v) {
  // An error from half leaves quarter at once, so the second step runs only on a successful first
  // result.
  VANTORA_ASSIGN_OR_RETURN(int h, half(v));
  VANTORA_ASSIGN_OR_RETURN(int q, half(h));
  return q;
}

Status check_even(int v) {
  // The halved value is dropped; only success or failure matters, which carries an error from
  // Result<int> over to Status.
  VANTORA_TRY(half(v));
  return ok();
}

TEST(ResultTest, PropagatesFirstError) {
  EXPECT_EQ(*quarter(8), 2);
  // 6 halves to 3, then 3 is odd, so the error comes from the second step.
  auto r = quarter(6);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().display(), "IO error: odd");
  EXPECT_TRUE(check_even(4).has_value());
  EXPECT_EQ(check_even(3).error().kind(), ErrorKind::IoError);
}

}  // namespace
}  // namespace tessel
