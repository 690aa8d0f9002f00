#include "kestrix/module/header_read.h"

#include <cstring>

#include "kestrix/parser/first_pass/parser.h"

namespace kestrix::module {

Result<first_pass::HeaderMap> read_demo_header(std::span<const uint8_t> demo) {
  if (demo.size() < 16) return DemoParserError(ErrorKind::UnknownFile);
  if (std::memcmp(demo.data(), "HL2DEMO\0", 8) == 0) return DemoParserError(ErrorKind::Source1DemoError);
  if (std::memcmp(demo.data(), "PBDEMS2\0", 8) != 0) return DemoParserError(ErrorKind::UnknownFile);
  ParseSettings settings;
  settings.option_6 = true;
  first_pass::FirstPassParser parser(settings);
  parser.set_position(16);
  KESTRIX_ASSIGN_OR_RETURN(const first_pass::FrameHeader frame, parser.read_frame_varint(demo));
  const uint64_t start = parser.position();
  if (start + frame.size > demo.size()) return DemoParserError(ErrorKind::MalformedMessage);
  if (frame.command != 1) return DemoParserError(ErrorKind::MalformedMessage);
  first_pass::HeaderMap header;
  KESTRIX_TRY(first_pass::parse_file_header(header, demo.subspan(start, frame.size)));
  return header;
}

}  // namespace kestrix::module
