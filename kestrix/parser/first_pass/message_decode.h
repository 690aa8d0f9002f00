// Decoding a game message for the first pass: the shared codec with strict UTF-8 text, every
// failure reported as MalformedMessage (the codec's own description is dropped).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "kestrix/parser/demo_parser_error.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/proto_bytes.h"

namespace kestrix::first_pass {

// The decoded message; its texts and bytes are views into `bytes`.
template <class M>
Result<M> decode_strict(std::span<const uint8_t> bytes) {
  M message;
  if (!tessel::proto::decode_strict_utf8(bytes, message).has_value())
    return DemoParserError(ErrorKind::MalformedMessage);
  return message;
}

// The bytes of an optional bytes field (empty when absent).
inline std::span<const uint8_t> bytes_of(const std::optional<tessel::proto::wire::ProtoBytes>& v) {
  return v ? v->bytes() : std::span<const uint8_t>();
}

}  // namespace kestrix::first_pass
