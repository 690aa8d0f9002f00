// The schema read ahead: recordings create the "instancebaseline" table in a sign-on packet
// before the send tables and class info arrive, so a writer that rewrites entity fields
// could not decode those baselines when it meets them. Before the frame loop (unless a
// demo-message hook could replace or drop frames) it reads the prologue ahead for the send
// tables and the class info (and the server information before them, whose tick interval
// the field decoders are built with), applies them to the model and returns to the first
// frame; the loop then copies those two frames without applying them again.
#include "tessel/parser/demo/writer/demo_writer.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/snappy_block.h"

namespace tessel::parser::demo::writer {
namespace {

// The server information messages of one packet, applied to the model. A packet that does
// not split or decode is left to the frame loop, which reports it where it lies.
void apply_server_info(Parser& parser, std::span<const uint8_t> packet_bytes) {
  proto::CDemoPacket packet;
  if (!proto::decode(packet_bytes, packet).has_value() || !packet.data) return;
  stream::SliceReader reader(packet.data->bytes());
  std::vector<uint8_t> scratch;
  while (reader.bits_remaining() >= 8) {
    const uint32_t type = reader.read_ubit_var();
    const uint32_t size = reader.read_var_u32();
    if (!reader.ok() || static_cast<uint64_t>(size) * 8 > reader.bits_remaining()) return;
    if (type != proto::svc_ServerInfo) {
      reader.skip_bits(static_cast<uint64_t>(size) * 8);
      continue;
    }
    reader.read_bytes_into(size, scratch);
    proto::CSvcMsgServerInfo info;
    if (!proto::decode(scratch, info).has_value()) return;
    (void)parser.server_info(info);
  }
}

}  // namespace

Status DemoWriter::read_schema_ahead() {
  stream::SeekableReader& reader = parser_.reader();
  const uint64_t resume = reader.position();
  stream::DemoFrame frame;
  std::vector<uint8_t> payload;
  bool have_send_tables = false;
  // Only the prologue: the schema always comes before the sync tick and the first packet.
  while (true) {
    auto got = reader.read_next_raw_frame(frame);
    if (!got.has_value() || !*got) break;
    const uint32_t command = frame.command;
    if (command == stream::kDemSyncTick || command == stream::kDemPacket || command == stream::kDemFullPacket) break;
    if (command != stream::kDemSignonPacket && command != stream::kDemSendTables && command != stream::kDemClassInfo)
      continue;
    const uint64_t offset = reader.last_frame_offset();
    if (frame.compressed) {
      if (!stream::decompress_block(frame.payload, payload).has_value()) break;
    } else {
      payload.swap(frame.payload);
    }
    if (command == stream::kDemSignonPacket) {
      if (!have_send_tables) apply_server_info(parser_, payload);
      continue;
    }
    if (command == stream::kDemSendTables) {
      proto::CDemoSendTables message;
      if (!proto::decode(payload, message).has_value() || !parser_.dem_send_tables(message).has_value()) break;
      schema_ahead_.send_tables = offset;
      have_send_tables = true;
      continue;
    }
    proto::CDemoClassInfo message;
    if (have_send_tables && proto::decode(payload, message).has_value() &&
        parser_.dem_class_info(message).has_value())
      schema_ahead_.class_info = offset;
    break;
  }
  // What the look-ahead could not apply, the frame loop applies (or reports) in its place.
  return reader.seek(resume);
}

bool DemoWriter::applied_ahead(uint32_t command) {
  const uint64_t offset = parser_.reader().last_frame_offset();
  if (command == stream::kDemSendTables) return schema_ahead_.send_tables == offset;
  if (command == stream::kDemClassInfo) return schema_ahead_.class_info == offset;
  return false;
}

}  // namespace tessel::parser::demo::writer
