/*
 * Builds a full-packet payload from two sources: the parser context gives the string tables and
 * entities, and an existing full packet gives the list and order of inner messages. The tables are
 * gathered first, then rebuild_packet walks the old messages and swaps in new bytes for two kinds
 * of them. Much of the result is borrowed, so it is encoded before the function returns and before
 * the context can change.
 */
#include "tests/support/long_real_demo/full_packet_snapshot.h"

#include "tessel/parser/context.h"
#include "tessel/parser/demo/writer/snapshot.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/network_base_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tests/support/long_real_demo/packet_messages.h"

namespace vantora::testing {
namespace {

using tessel::proto::wire::ProtoBytes;

// The returned message borrows names, keys and values from ctx and must be encoded while those
// tables are unchanged.
tessel::proto::CDemoStringTables string_tables_of(const tessel::parser::Context& ctx) {
  tessel::proto::CDemoStringTables out;
  for (const auto& table : ctx.string_tables.tables()) {
    auto& t = out.tables.emplace_back();
    t.table_name = ProtoBytes::borrow(std::string_view(table.name()));
    t.table_flags = table.flags();
    // Items stand at their entry index; an index no row holds gets an empty item.
    for (const auto& row : table.rows()) {
      // A negative index would turn into a huge size in the casts below.
      if (row.index < 0) continue;
      // Rows need not come in index order. With two items present, a row at index 5 grows the list
      // to six and leaves 2 to 4 empty until their own rows arrive, if they do.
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
  VANTORA_TRY(tessel::proto::decode(original, layout));
  tessel::proto::CSvcMsgPacketEntities m;
  m.max_entries = layout.max_entries;
  m.active_spawngroup_handle = layout.active_spawngroup_handle;
  m.max_spawngroup_creationsequence = layout.max_spawngroup_creationsequence;
  m.has_pvs_vis_bits_deprecated = layout.has_pvs_vis_bits_deprecated;
  // The tick is written only where the recording's message had one, so the set of fields stays the
  // same.
  if (layout.server_tick) m.server_tick = tick;
  VANTORA_TRY(tessel::parser::demo::writer::materialize_full_packet_entities(ctx, m));
  out.clear();
  tessel::proto::encode(m, out);
  return tessel::ok();
}

}  // namespace

tessel::Status build_full_packet(const tessel::parser::Context& ctx, uint32_t tick, std::span<const uint8_t> layout,
                                 std::vector<uint8_t>& out) {
  tessel::proto::CDemoFullPacket original;
  VANTORA_TRY(tessel::proto::decode(layout, original));
  tessel::proto::CDemoFullPacket full;
  full.string_table = string_tables_of(ctx);

  std::vector<uint8_t> data;
  if (original.packet && original.packet->data) {
    // Returning true puts the replaced bytes in place of the message, and false keeps the
    // original. The spelled-out return type lets VANTORA_TRY hand back an error from the same
    // lambda.
    auto replace = [&](uint32_t type, std::span<const uint8_t> bytes,
                       std::vector<uint8_t>& replaced) -> tessel::Result<bool> {
      if (type == tessel::proto::svc_PacketEntities) {
        VANTORA_TRY(snapshot_entities(ctx, tick, bytes, replaced));
        return true;
      }
      if (type != tessel::proto::net_Tick) return false;
      tessel::proto::CNetMsgTick net;
      VANTORA_TRY(tessel::proto::decode(bytes, net));
      net.tick = tick;
      replaced.clear();
      tessel::proto::encode(net, replaced);
      return true;
    };
    VANTORA_TRY(rebuild_packet(original.packet->data->bytes(), replace, data));
  }
  // The packet is present even when the layout has none; its data is then empty. The bytes are
  // borrowed from data, which outlives the encode below.
  full.packet.emplace().data = ProtoBytes::borrow(std::span<const uint8_t>(data));
  out.clear();
  tessel::proto::encode(full, out);
  return tessel::ok();
}

}  // namespace vantora::testing
