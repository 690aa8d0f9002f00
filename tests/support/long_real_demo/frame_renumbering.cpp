/*
 * Adds fixed offsets to the numbers inside one frame payload by decoding it, changing fields and
 * encoding it again. Packet frames go through rebuild_packet, whose callback decides message by
 * message whether new bytes replace the old ones. Animation data is a single message and is
 * handled directly. A decode failure at either level ends the call with that error.
 */
#include "tests/support/long_real_demo/frame_renumbering.h"

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/demo_frame.h"
#include "tests/support/long_real_demo/packet_messages.h"

namespace vantora::testing {
namespace {

using tessel::stream::kDemAnimationData;

// An absent field stays absent, so encoding adds nothing the recording lacked. The offset is cast
// to the field's type first: 1000 moved by 640 becomes 1640 whether the field is signed or not.
template <class T, class D>
void shift(std::optional<T>& value, D by) {
  if (value) *value = static_cast<T>(*value + static_cast<T>(by));
}

// The renumbered bytes of one inner message, or false when it carries nothing to move.
tessel::Result<bool> renumber_message(uint32_t type, std::span<const uint8_t> bytes, const Renumbering& by,
                                      std::vector<uint8_t>& out) {
  using namespace tessel::proto;
  out.clear();
  if (type == net_Tick) {
    CNetMsgTick m;
    VANTORA_TRY(decode(bytes, m));
    shift(m.tick, by.ticks);
    encode(m, out);
    return true;
  }
  if (type == svc_PacketEntities) {
    CSvcMsgPacketEntities m;
    VANTORA_TRY(decode(bytes, m));
    if (!m.server_tick && !m.last_cmd_number_executed) return false;
    shift(m.server_tick, by.ticks);
    // Must move by the same offset as cmd_number in the user commands, or the two would stop
    // referring to the same command.
    shift(m.last_cmd_number_executed, by.commands);
    encode(m, out);
    return true;
  }
  if (type == svc_UserCmds) {
    CSvcMsgUserCommands m;
    VANTORA_TRY(decode(bytes, m));
    for (CMsgServerUserCmd& c : m.commands) {
      shift(c.cmd_number, by.commands);
      shift(c.server_tick_executed, by.ticks);
      shift(c.client_tick, by.ticks);
    }
    encode(m, out);
    return true;
  }
  return false;
}

tessel::Status renumber_packet(std::span<const uint8_t> payload, const Renumbering& by, std::vector<uint8_t>& out) {
  tessel::proto::CDemoPacket packet;
  VANTORA_TRY(tessel::proto::decode(payload, packet));
  std::vector<uint8_t> data;
  if (packet.data) {
    VANTORA_TRY(rebuild_packet(
        packet.data->bytes(),
        [&](uint32_t type, std::span<const uint8_t> bytes, std::vector<uint8_t>& renumbered) {
          return renumber_message(type, bytes, by, renumbered);
        },
        data));
    // The message only borrows these bytes, so data is declared outside this block to live until
    // the encode below.
    packet.data = tessel::proto::wire::ProtoBytes::borrow(std::span<const uint8_t>(data));
  }
  out.clear();
  tessel::proto::encode(packet, out);
  return tessel::ok();
}

}  // namespace

tessel::Status renumber_frame_payload(uint32_t command, std::span<const uint8_t> payload, const Renumbering& by,
                                      std::vector<uint8_t>& out) {
  if (command == tessel::stream::kDemPacket || command == tessel::stream::kDemSignonPacket) {
    return renumber_packet(payload, by, out);
  }
  if (command == kDemAnimationData) {
    tessel::proto::CDemoAnimationData m;
    VANTORA_TRY(tessel::proto::decode(payload, m));
    shift(m.start_tick, by.ticks);
    shift(m.end_tick, by.ticks);
    out.clear();
    tessel::proto::encode(m, out);
    return tessel::ok();
  }
  // The payload must not view out itself, since assign cannot copy a vector's own elements.
  out.assign(payload.begin(), payload.end());
  return tessel::ok();
}

}  // namespace vantora::testing
