/*
 * Checks the stamp, decodes one frame header at the fixed offset and hands that frame's payload to
 * the header decoder, stopping at the first failure.
 */
#include "kestrix/module/header_read.h"

#include "kestrix/parser/first_pass/parser.h"
#include "tessel/stream/reader/demo_frame.h"

namespace kestrix::module {

Result<first_pass::HeaderMap> read_demo_header(std::span<const uint8_t> demo) {
  VANTORA_TRY(first_pass::check_demo_stamp(demo));
  ParseSettings settings;
  settings.option_6 = true;
  first_pass::FirstPassParser parser(settings);
  parser.set_position(tessel::stream::kDemoHeaderSize);
  VANTORA_ASSIGN_OR_RETURN(const first_pass::FrameHeader frame, parser.read_frame_varint(demo));
  // Reading the frame header has moved the position, so this is where the payload starts.
  const uint64_t start = parser.position();
  // Has to come before subspan, which is undefined past the end: a payload of 100 bytes starting
  // at 20 needs 120 bytes.
  if (start + frame.size > demo.size()) return DemoParserError(ErrorKind::MalformedMessage);
  if (frame.command != tessel::stream::kDemFileHeader) return DemoParserError(ErrorKind::MalformedMessage);
  first_pass::HeaderMap header;
  VANTORA_TRY(first_pass::parse_file_header(header, demo.subspan(start, frame.size)));
  return header;
}

}  // namespace kestrix::module
