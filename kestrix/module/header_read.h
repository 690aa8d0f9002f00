// The demo's file-header message read on its own: the stamp at byte 0, the first frame at
// byte 16, its payload decoded as stored. No parse driver runs.
#pragma once

#include <cstdint>
#include <span>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/first_pass/file_header.h"

namespace kestrix::module {

// Errors: UnknownFile (fewer than 16 bytes, an unknown stamp), Source1DemoError ("HL2DEMO\0"),
// OutOfBytesError (the frame header is cut), UnknownDemoCmd, MalformedMessage (the payload
// runs past the end, the first frame is not the file header, or it does not decode).
Result<first_pass::HeaderMap> read_demo_header(std::span<const uint8_t> demo);

}  // namespace kestrix::module
