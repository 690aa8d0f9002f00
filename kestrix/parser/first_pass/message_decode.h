// Decoding a game message for the first pass with the shared codec, every failure reported as
// MalformedMessage (the codec's own description is dropped). Text must be well-formed UTF-8 in
// the messages whose values become the module's texts (file header and info, string-table
// messages, player records, event lists); the others take text as the game sends it.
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
Result<M> decode_lenient(std::span<const uint8_t> bytes) {
  M message;
  if (!tessel::proto::decode(bytes, message).has_value()) return DemoParserError(ErrorKind::MalformedMessage);
  return message;
}
// As decode_lenient, refusing string fields that are not well-formed UTF-8.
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
