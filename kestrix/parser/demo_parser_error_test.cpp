/*
 * Pins what users and the interpreter see of an error: the display text, the kind numbers and
 * which kinds carry a text. A failure here means that the visible interface has changed.
 */
#include "kestrix/parser/demo_parser_error.h"

#include <gtest/gtest.h>

namespace kestrix {
namespace {

TEST(DemoParserError, DisplayTexts) {
  const std::pair<DemoParserError, const char*> cases[] = {
      {DemoParserError(ErrorKind::EntityNotFound), "EntityNotFound"},
      {DemoParserError(ErrorKind::ClassMapperNotFoundFirstPass), "ClassMapperNotFoundFirstPass"},
      {DemoParserError::with_text(ErrorKind::FileNotFound, "C:\\demos\\a.dem"), "FileNotFound(\"C:\\\\demos\\\\a.dem\")"},
      {DemoParserError::with_text(ErrorKind::DemoEndsEarly, ""), "DemoEndsEarly(\"\")"},
      {DemoParserError::with_text(ErrorKind::UnknownPropName, "a\tb\"\x01"), "UnknownPropName(\"a\\tb\\\"\\u{1}\")"},
      {DemoParserError::unknown_demo_cmd(-1), "UnknownDemoCmd(-1)"},
      {DemoParserError::unknown_demo_cmd(20), "UnknownDemoCmd(20)"},
      {DemoParserError::failed_byte_read(3, 10),
       "FailedByteRead(\"Failed to read message/command. bytes left in stream: 3, requested bytes: 10\")"},
  };
  for (const auto& [error, text] : cases) EXPECT_EQ(error.display(), text);
}

TEST(DemoParserError, KindNumbersAndPayloads) {
  EXPECT_EQ(static_cast<int>(ErrorKind::ClassMapperNotFoundFirstPass), 1);
  EXPECT_EQ(static_cast<int>(ErrorKind::MalformedMessage), 9);
  EXPECT_EQ(static_cast<int>(ErrorKind::DecompressionFailure), 25);
  EXPECT_EQ(static_cast<int>(ErrorKind::UnknownDemoCmd), 30);
  // Fails when a kind is appended without raising kErrorKindCount.
  EXPECT_EQ(static_cast<int>(ErrorKind::MalformedVoicePacket), kErrorKindCount - 1);
  int with_text = 0;
  // Kind numbers run without gaps from 0, so the cast reaches each kind once.
  for (int k = 0; k < kErrorKindCount; ++k) with_text += error_kind_has_text(static_cast<ErrorKind>(k));
  EXPECT_EQ(with_text, 12);
}

}  // namespace
}  // namespace kestrix
