#include "tests/support/long_real_demo/full_packet_snapshot.h"

#include "tessel/parser/context.h"
#include "tessel/parser/demo/message_class.h"
#include "tessel/parser/demo/writer/snapshot.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/reader/slice_reader.h"
#include "tessel/stream/writer/bitstream_writer.h"

namespace vantora::testing {
namespace {

using tessel::proto::wire::ProtoBytes;

tessel::proto::CDemoStringTables string_tables_of(const tessel::parser::Context& ctx) {
  tessel::proto::CDemoStringTables out;
  for (const auto& table : ctx.string_tables.tables()) {
    auto& t = out.tables.emplace_back();
    t.table_name = ProtoBytes::borrow(std::string_view(table.name()));
    t.table_flags = table.flags();
    // Items stand at their entry index; an index no row holds gets an empty item.
    for (const auto& row : table.rows()) {
      if (row.index < 0) continue;
      if (t.items.size() <= static_cast<size_t>(row.index)) t.items.resize(static_cast<size_t>(row.index) + 1);
      auto& item = t.items[static_cast<size_t>(row.index)];
      item.str = ProtoBytes::borrow(std::string_view(row.key));
      // An empty value is written as none, as the recordings' own full packets do.
      if (row.value && !row.value->empty()) item.data = ProtoBytes::borrow(std::span<const uint8_t>(*row.value));
    }
  }
  return out;
}

// The snapshot message, taking the recording's scalar settings (entry limit, spawn groups).
tessel::Status snapshot_entities(const tessel::parser::Context& ctx, uint32_t tick, std::span<const uint8_t> original,
                                 std::vector<uint8_t>& out) {
  tessel::proto::CSvcMsgPacketEntities layout;
  TESSEL_TRY(tessel::proto::decode(original, layout));
  tessel::proto::CSvcMsgPacketEntities m;
  m.max_entries = layout.max_entries;
  m.active_spawngroup_handle = layout.active_spawngroup_handle;
  m.max_spawngroup_creationsequence = layout.max_spawngroup_creationsequence;
  m.has_pvs_vis_bits_deprecated = layout.has_pvs_vis_bits_deprecated;
  if (layout.server_tick) m.server_tick = tick;
  TESSEL_TRY(tessel::parser::demo::writer::materialize_full_packet_entities(ctx, m));
  out.clear();
  tessel::proto::encode(m, out);
  return tessel::ok();
}

}  // namespace

tessel::Status build_full_packet(const tessel::parser::Context& ctx, uint32_t tick, std::span<const uint8_t> layout,
                                 std::vector<uint8_t>& out) {
  tessel::proto::CDemoFullPacket original;
  TESSEL_TRY(tessel::proto::decode(layout, original));
  tessel::proto::CDemoFullPacket full;
  full.string_table = string_tables_of(ctx);

  std::vector<uint8_t> data;
  if (original.packet && original.packet->data) {
    tessel::stream::SliceReader reader(original.packet->data->bytes());
    tessel::stream::BitstreamWriter writer(data);
    std::vector<uint8_t> message, replaced;
    while (reader.bits_remaining() >= 8) {
      const uint32_t type = reader.read_ubit_var();
      const uint32_t size = reader.read_var_u32();
      if (reader.overflowed() || uint64_t{size} * 8 > reader.bits_remaining()) {
        return tessel::ParserError::io("full packet message runs past the end of the packet");
      }
      reader.read_bytes_into(size, message);
      const std::vector<uint8_t>* bytes = &message;
      if (type == tessel::parser::demo::kSvcPacketEntities) {
        TESSEL_TRY(snapshot_entities(ctx, tick, message, replaced));
        bytes = &replaced;
      } else if (type == tessel::parser::demo::kNetTick) {
        tessel::proto::CNetMsgTick net;
        TESSEL_TRY(tessel::proto::decode(message, net));
        net.tick = tick;
        replaced.clear();
        tessel::proto::encode(net, replaced);
        bytes = &replaced;
      }
      writer.write_ubit_var(type);
      writer.write_var_u32(static_cast<uint32_t>(bytes->size()));
      writer.write_bytes(*bytes);
    }
    writer.finish();
  }
  full.packet.emplace().data = ProtoBytes::borrow(std::span<const uint8_t>(data));
  out.clear();
  tessel::proto::encode(full, out);
  return tessel::ok();
}

}  // namespace vantora::testing
