/*
 * Passes string-table entries to the rewriters and puts changed ones back into their messages. For
 * a packet message the order is fixed: decode it, rewrite its entries, offer the whole message to
 * the hooks, apply it to the parser's model, and only then encode entry changes that no hook has
 * superseded. A packed-table state per table id is carried from the create message to later
 * updates. String-tables frames take a shorter way, since their items are plain key and value
 * fields that need no such state.
 */
#include "tessel/parser/demo/writer/string_table.h"

#include <string>

#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/proto/wire/encoder.h"
#include "tessel/stream/snappy_block.h"

namespace tessel::parser::demo::writer {
namespace {

using proto::wire::ProtoBytes;
using string_table::PackedStringTableState;

// An absent field reads as an empty span. The span borrows from the field, so it must not be used
// after the field is assigned again.
std::span<const uint8_t> bytes_of(const std::optional<ProtoBytes>& field) {
  return field ? field->bytes() : std::span<const uint8_t>();
}

ProtoBytes owned_bytes(std::span<const uint8_t> bytes) {
  return ProtoBytes(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// Calls the interested rewriters in list order and returns whether one of them changed the
// message. The latest result is in slot.current; the return value tells the caller that these
// bytes take precedence over its own entry changes.
template <typename Message, typename Hook>
Result<bool> DemoWriter::offer_string_table_message(uint32_t tick, bool tables_in_step, MessageSlot& slot,
                                                    Message& message, RewriteInterests interest, Hook hook) {
  bool hooked = false;
  for (RegisteredRewriter& r : rewriters_) {
    if (!r.interests.contains(interest)) continue;
    VANTORA_ASSIGN_OR_RETURN(RewriteAction action, hook(*r.rewriter, parser_.context(), tick, message));
    // A drop ends the round: later rewriters are not asked, and both callers return before the
    // model is updated.
    if (action.is_drop()) {
      slot.dropped = true;
      return hooked;
    }
    if (action.is_modified()) {
      slot.current = keep_bytes(proto::encode(message));
    } else if (action.is_replace()) {
      slot.current = keep_bytes(action.take_bytes());
      // The callers apply `message` to the model when tables are kept in step, so it has to match
      // the replacement bytes. Bytes that do not decode fail the call here.
      if (tables_in_step) VANTORA_TRY(proto::decode(slot.current, message));
    } else {
      // Skips the two marks below, so an action that changes nothing leaves the slot as it was.
      continue;
    }
    slot.replaced = true;
    hooked = true;
  }
  return hooked;
}

// The rewriters share one update, so each sees the edits of those before it. The first error stops
// the chain.
Status DemoWriter::rewrite_string_table_entry_with_rewriters(uint32_t tick, std::string_view table_name,
                                                             StringTableEntryUpdate& update) {
  for (RegisteredRewriter& r : rewriters_) {
    if (!r.interests.contains(RewriteInterests::STRING_TABLE_ENTRIES)) continue;
    VANTORA_TRY(r.rewriter->rewrite_string_table_entry(parser_.context(), tick, table_name, update));
  }
  return ok();
}

// Decodes the entries through `state`, rewrites them one by one and encodes the whole list again
// if any was changed. Unchanged entries are encoded too, because the stream is replaced as a unit.
// On a false result `encoded` is untouched and the caller keeps its original bytes.
Result<bool> DemoWriter::rewrite_entries(std::span<const uint8_t> data, int32_t count, PackedStringTableState& state,
                                         const EntryContext& ctx, std::vector<uint8_t>& encoded) {
  std::vector<StringTableEntryUpdate> updates;
  // The decal table's entry stream is not in this format (the parser does not decode it
  // either); its messages pass through untouched.
  if (ctx.table_name == string_table::kDecalPrecacheTable) return false;
  VANTORA_TRY(state.decode_entries(data, count, updates));
  bool changed = false;
  for (StringTableEntryUpdate& update : updates) {
    // Baseline rewriting comes first, so the entry rewriters below receive its result. An update
    // may omit the key of an existing row; the key is then looked up by index in the table as it
    // stands before this update.
    if (ctx.baseline) {
      std::optional<std::string_view> fallback;
      if (ctx.rows != nullptr) {
        if (const string_table::StringTableRow* row = ctx.rows->find_row(update.index)) fallback = row->key;
      }
      VANTORA_TRY(rewrite_instance_baseline_entry_update(update, fallback));
    }
    VANTORA_TRY(rewrite_string_table_entry_with_rewriters(ctx.tick, ctx.table_name, update));
    changed |= update.changed;
  }
  if (!changed) return false;
  VANTORA_TRY(string_table::encode_entries(updates, state.settings(), encoded));
  return true;
}

// Unpacks the entry data if needed, rewrites it and stores it in the form it came in. An absent
// compression flag counts as uncompressed, and an absent entry count as zero.
Result<bool> DemoWriter::rewrite_create_string_table(proto::CSvcMsgCreateStringTable& message,
                                                     PackedStringTableState& state, const EntryContext& ctx) {
  std::span<const uint8_t> data = bytes_of(message.string_data);
  std::vector<uint8_t> unpacked;
  const bool compressed = message.data_compressed.value_or(false);
  if (compressed) {
    VANTORA_TRY(stream::decompress_block(data, unpacked));
    // `data` now points into `unpacked`, which therefore has to live until the entries are
    // decoded.
    data = unpacked;
  }
  std::vector<uint8_t> encoded;
  VANTORA_ASSIGN_OR_RETURN(const bool changed, rewrite_entries(data, message.num_entries.value_or(0), state, ctx, encoded));
  if (!changed) return false;
  // This is the size before packing: entries encoded to 900 bytes and packed to 300 are recorded
  // as 900.
  message.uncompressed_size = static_cast<int32_t>(encoded.size());
  if (compressed) {
    std::vector<uint8_t> packed;
    stream::compress_block(encoded, packed);
    message.string_data = owned_bytes(packed);
  } else {
    message.string_data = owned_bytes(encoded);
  }
  return true;
}

Result<bool> DemoWriter::rewrite_update_string_table(proto::CSvcMsgUpdateStringTable& message,
                                                     PackedStringTableState& state, const EntryContext& ctx) {
  std::vector<uint8_t> encoded;
  VANTORA_ASSIGN_OR_RETURN(const bool changed, rewrite_entries(bytes_of(message.string_data),
                                                              message.num_changed_entries.value_or(0), state, ctx,
                                                              encoded));
  if (changed) message.string_data = owned_bytes(encoded);
  return changed;
}

Status DemoWriter::process_create_string_table(const proto::CSvcMsgCreateStringTable& message) {
  return parser_.create_string_table(message);
}

// Entry rewriting runs before the hooks, so a hook sees the changed entries in the message, and a
// hook that modifies the message encodes them along with its own edits.
Status DemoWriter::handle_create_string_table(uint32_t tick, bool tables_in_step, MessageSlot& slot) {
  proto::CSvcMsgCreateStringTable message;
  VANTORA_TRY(proto::decode(slot.current, message));
  const std::string name = message.name ? message.name->str() : std::string();
  const bool baseline =
      name == string_table::kInstanceBaselineTable && interests_.contains(RewriteInterests::ENTITY_FIELDS);
  bool entries_changed = false;
  // Stays empty when nobody wants the entries, which spares the decoding;
  // handle_update_string_table can build a state later from the model's table.
  std::optional<PackedStringTableState> state;
  if (interests_.contains(RewriteInterests::STRING_TABLE_ENTRIES) || baseline) {
    state.emplace(string_table::settings_of(message));
    const EntryContext ctx{baseline, tick, name, nullptr};
    VANTORA_ASSIGN_OR_RETURN(entries_changed, rewrite_create_string_table(message, *state, ctx));
  }
  VANTORA_ASSIGN_OR_RETURN(
      const bool hooked,
      offer_string_table_message(tick, tables_in_step, slot, message, RewriteInterests::SVC_CREATE_STRING_TABLE,
                                 [](DemoRewriter& r, const Context& c, uint32_t t, auto& m) {
                                   return r.rewrite_svc_create_string_table(c, t, m);
                                 }));
  // A dropped table enters neither the model nor the states, so it takes up no id.
  if (slot.dropped) return ok();
  if (hooked) entries_changed = false;  // the hooks' bytes are what goes out
  if (tables_in_step) {
    // The state goes under the id the table gets in the model, which is the id later update
    // messages name; a table the model does not take keeps no state.
    const size_t id = parser_.context().string_tables.size();
    // The size has to be read before this call: with five tables in the model, ids 0 to 4 are
    // taken and the new one becomes 5.
    VANTORA_TRY(process_create_string_table(message));
    if (state) string_table_states_.set(id, std::move(*state));
  }
  if (entries_changed) {
    slot.current = keep_bytes(proto::encode(message));
    slot.replaced = true;
  }
  return ok();
}

// An update names its table by id. One whose id is negative or beyond the model's tables skips
// entry rewriting, but is still offered to the hooks and can still go out.
Status DemoWriter::handle_update_string_table(uint32_t tick, bool tables_in_step, MessageSlot& slot) {
  proto::CSvcMsgUpdateStringTable message;
  VANTORA_TRY(proto::decode(slot.current, message));
  const auto& tables = parser_.context().string_tables;
  const int32_t table_id = message.table_id.value_or(0);
  const bool known = table_id >= 0 && static_cast<size_t>(table_id) < tables.size();
  bool entries_changed = false;
  if (known) {
    const string_table::StringTable& table = tables.tables()[static_cast<size_t>(table_id)];
    const bool baseline =
        table.name() == string_table::kInstanceBaselineTable && interests_.contains(RewriteInterests::ENTITY_FIELDS);
    if (interests_.contains(RewriteInterests::STRING_TABLE_ENTRIES) || baseline) {
      const size_t id = static_cast<size_t>(table_id);
      PackedStringTableState* state = string_table_states_.get(id);
      // No state was stored for this id, so one is built from the table's present rows. This has
      // to precede applying the message, as the entries are decoded against the table before the
      // update.
      if (state == nullptr) {
        string_table_states_.set(id, PackedStringTableState::from_table(table));
        state = string_table_states_.get(id);
      }
      const EntryContext ctx{baseline, tick, table.name(), &table};
      VANTORA_ASSIGN_OR_RETURN(entries_changed, rewrite_update_string_table(message, *state, ctx));
    }
  }
  VANTORA_ASSIGN_OR_RETURN(
      const bool hooked,
      offer_string_table_message(tick, tables_in_step, slot, message, RewriteInterests::SVC_UPDATE_STRING_TABLE,
                                 [](DemoRewriter& r, const Context& c, uint32_t t, auto& m) {
                                   return r.rewrite_svc_update_string_table(c, t, m);
                                 }));
  if (slot.dropped) return ok();
  if (hooked) entries_changed = false;  // the hooks' bytes are what goes out
  // Read again because a hook may have altered the message; the id checked above need not be the
  // one applied now. `tables` is a reference, so its size is current too.
  const int32_t applied_id = message.table_id.value_or(0);
  if (tables_in_step && applied_id >= 0 && static_cast<size_t>(applied_id) < tables.size())
    VANTORA_TRY(parser_.update_string_table(message));
  if (entries_changed) {
    slot.current = keep_bytes(proto::encode(message));
    slot.replaced = true;
  }
  return ok();
}

// Treats each item as an update whose index is its position in the list. Only changed items are
// written back, and a key or value the rewriter removed clears the matching field.
Result<bool> DemoWriter::rewrite_demo_string_table_items(std::vector<proto::CDemoStringTablesItemsT>& items,
                                                         uint32_t tick, std::string_view table_name) {
  bool changed = false;
  for (size_t p = 0; p < items.size(); ++p) {
    proto::CDemoStringTablesItemsT& item = items[p];
    StringTableEntryUpdate update;
    if (item.str) update.key = item.str->str();
    if (item.data) {
      const auto bytes = item.data->bytes();
      update.value = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    update.index = static_cast<int32_t>(p);
    VANTORA_TRY(rewrite_string_table_entry_with_rewriters(tick, table_name, update));
    if (!update.changed) continue;
    changed = true;
    if (update.key) {
      item.str = ProtoBytes(std::move(*update.key));
    } else {
      item.str.reset();
    }
    if (update.value) {
      item.data = owned_bytes(*update.value);
    } else {
      item.data.reset();
    }
  }
  return changed;
}

Result<bool> DemoWriter::rewrite_demo_string_table_entries(uint32_t tick, proto::CDemoStringTables& message) {
  if (!interests_.contains(RewriteInterests::STRING_TABLE_ENTRIES) || message.tables.empty()) return false;
  bool changed = false;
  for (proto::CDemoStringTablesTableT& table : message.tables) {
    const std::string name = table.table_name ? table.table_name->str() : std::string();
    // Both lists are processed before the results are combined, so a change in the first cannot
    // skip the second. Each list counts its indexes from 0 under the same table name.
    VANTORA_ASSIGN_OR_RETURN(const bool items_changed, rewrite_demo_string_table_items(table.items, tick, name));
    VANTORA_ASSIGN_OR_RETURN(const bool client_changed,
                            rewrite_demo_string_table_items(table.items_clientside, tick, name));
    changed |= items_changed || client_changed;
  }
  return changed;
}

}  // namespace tessel::parser::demo::writer
