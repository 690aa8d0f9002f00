// Decoding a game message for the first pass with the shared codec, every failure reported as
// MalformedMessage (the codec's own description is dropped). Text must be well-formed UTF-8 in
// the messages whose values become the module's texts (file header and info, string-table
// messages, player records, event lists); the others take text as the game sends it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "kestrix/parser/demo_parser_error.h"
#include "tessel/proto/messages/demo_messages.h"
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

// Reads a message of type M with the shared codec's scan, handing each top-level known field
// to `on_field` (a callable taking a tessel::proto::wire::ScannedField) and storing nothing:
// for the few fields of a large message. Fails exactly when decode_lenient fails, with
// MalformedMessage.
template <class M, class OnField>
Status scan_lenient(std::span<const uint8_t> bytes, OnField&& on_field) {
  using Callable = std::remove_reference_t<OnField>;
  const tessel::proto::wire::FieldSink sink = [](void* context, const tessel::proto::wire::ScannedField& f) {
    (*static_cast<Callable*>(context))(f);
  };
  if (!tessel::proto::wire::scan_message(bytes, M::kTable, sink, &on_field))
    return DemoParserError(ErrorKind::MalformedMessage);
  return ok();
}

// The data of a CDemoPacket payload (empty when absent); MalformedMessage when the payload
// does not decode.
inline Result<std::span<const uint8_t>> read_packet_data(std::span<const uint8_t> payload) {
  constexpr uint32_t kDataField = 3;
  std::span<const uint8_t> data;
  VANTORA_TRY(scan_lenient<tessel::proto::CDemoPacket>(payload, [&](const tessel::proto::wire::ScannedField& f) {
    if (f.number == kDataField) data = f.bytes;
  }));
  return data;
}

// The bytes of an optional bytes field (empty when absent).
inline std::span<const uint8_t> bytes_of(const std::optional<tessel::proto::wire::ProtoBytes>& v) {
  return v ? v->bytes() : std::span<const uint8_t>();
}

}  // namespace kestrix::first_pass
