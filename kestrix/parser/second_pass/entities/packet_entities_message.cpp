/*
 * Takes the entity count, the entity bytes and the visibility flag out of a payload by field
 * number during one scan, so no message object is built.
 */
#include "kestrix/parser/second_pass/entities/packet_entities_message.h"

#include "kestrix/parser/first_pass/message_decode.h"
#include "tessel/proto/messages/server_messages.h"

namespace kestrix::second_pass {
namespace {

constexpr uint32_t kUpdatedEntriesField = 2;
constexpr uint32_t kEntityDataField = 7;
constexpr uint32_t kVisibilityBitsField = 16;

}  // namespace

Result<PacketEntitiesFields> read_packet_entities_fields(std::span<const uint8_t> payload) {
  // A failed scan returns its error from here, so a half-filled result never reaches the caller.
  PacketEntitiesFields out;
  // A field sent twice keeps its last value, as decoding keeps it.
  VANTORA_TRY(first_pass::scan_lenient<tessel::proto::CSvcMsgPacketEntities>(
      payload, [&](const tessel::proto::wire::ScannedField& f) {
        switch (f.number) {
          // The cast keeps the low 32 bits, so a negative count sent sign-extended, such as
          // 0xFFFFFFFFFFFFFFFF, comes back as -1.
          case kUpdatedEntriesField: out.updated_entries = static_cast<int32_t>(f.value); break;
          case kEntityDataField: out.entity_data = f.bytes; break;
          case kVisibilityBitsField: out.visibility_bits = static_cast<uint32_t>(f.value) != 0; break;
          default: break;
        }
      }));
  return out;
}

}  // namespace kestrix::second_pass
