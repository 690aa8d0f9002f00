// The three messages that change string tables: create (packet message 44), update (45) and
// the string-tables frame (demo command 6), with the on_string_table notification.
#include "tessel/parser/demo/baseline_sink.h"
#include "tessel/parser/parser.h"
#include "tessel/proto/messages/demo_messages.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/proto/wire/decoder.h"
#include "tessel/stream/snappy_block.h"

namespace tessel::parser {

using string_table::StringTable;

// Fills tables that already exist, found by name, and stops with an error at the first name it
// can't find; tables handled before that keep their new rows. Unlike create and update, it sends
// no on_string_table notification.
Status Parser::dem_string_tables(const proto::CDemoStringTables& message) {
  for (const auto& entry : message.tables) {
    const std::string_view name = entry.table_name ? entry.table_name->view() : std::string_view();
    VANTORA_ASSIGN_OR_RETURN(StringTable * table, context_.string_tables.get_by_name_mut(name));
    const bool is_baseline = table->name() == string_table::kInstanceBaselineTable;
    // Row k is item k, so the table must have as many rows as the list before row_at is called.
    table->resize_rows(entry.items.size());
    for (size_t k = 0; k < entry.items.size(); ++k) {
      const auto& item = entry.items[k];
      string_table::StringTableRow& row = table->row_at(k);
      row.key = item.str ? item.str->str() : std::string();
      auto bytes = item.data ? item.data->bytes() : std::span<const uint8_t>();
      // Each item gets a newly allocated vector, which the row and the baseline store then share.
      // An item without data gets an empty vector, not a null pointer.
      row.value = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
      if (is_baseline) context_.baselines.add_baseline(string_table::parse_class_id(row.key), row.value);
    }
  }
  return ok();
}

Status Parser::create_string_table(const proto::CSvcMsgCreateStringTable& message) {
  const string_table::StringTableSettings settings = string_table::settings_of(message);
  // Ids follow creation order: with three tables present, the new one gets id 3. The id holds only
  // because nothing else is added before the table goes in below.
  const size_t id = context_.string_tables.size();
  StringTable table(message.name ? message.name->str() : std::string(), static_cast<int32_t>(id), settings);

  std::span<const uint8_t> data = message.string_data ? message.string_data->bytes() : std::span<const uint8_t>();
  // Declared outside the if because data may point into it until parse has finished.
  std::vector<uint8_t> unpacked;
  if (message.data_compressed.value_or(false)) {
    VANTORA_TRY(stream::decompress_block(data, unpacked));
    data = unpacked;
  }
  demo::BaselineSinkAdapter sink(context_.baselines);
  VANTORA_TRY(table.parse(sink, data, message.num_entries.value_or(0), decoded_indexes_));
  // Added only after a successful parse, so a failed create leaves no table behind, and before the
  // notification, which looks the table up by id.
  context_.string_tables.add(std::move(table));
  return notify_string_table(id);
}

// Observers of table state get every update applied. With neither interest set, the payload isn't
// decoded at all.
Status Parser::handle_update_string_table(std::span<const uint8_t> payload) {
  if (interests_.contains(Interests::STRING_TABLE_STATE)) {
    proto::CSvcMsgUpdateStringTable message;
    VANTORA_TRY(proto::decode(payload, message));
    return update_string_table(message);
  }
  if (interests_.contains(Interests::ENTITY_STATE)) {
    // Entities need only the instance baselines; other tables are not even decoded.
    proto::CSvcMsgUpdateStringTable message;
    VANTORA_TRY(proto::decode(payload, message));
    auto table = context_.string_tables.get_by_id(static_cast<size_t>(message.table_id.value_or(0)));
    // An id that matches no table is passed over here, while update_string_table returns an error
    // for it.
    if (table.has_value() && (*table)->name() == string_table::kInstanceBaselineTable)
      return update_string_table(message);
  }
  return ok();
}

Status Parser::update_string_table(const proto::CSvcMsgUpdateStringTable& message) {
  const int32_t table_id = message.table_id.value_or(0);
  // Checked before the cast, which would turn -1 into the largest size_t.
  if (table_id < 0) return StringTableError::table_not_found_by_id(table_id);
  VANTORA_ASSIGN_OR_RETURN(StringTable * table, context_.string_tables.get_by_id_mut(static_cast<size_t>(table_id)));
  std::span<const uint8_t> data = message.string_data ? message.string_data->bytes() : std::span<const uint8_t>();
  demo::BaselineSinkAdapter sink(context_.baselines);
  VANTORA_TRY(table->parse(sink, data, message.num_changed_entries.value_or(0), decoded_indexes_));
  return notify_string_table(static_cast<size_t>(table_id));
}

// Indexes the list directly, so the id must be valid; both callers have just added or found the
// table. Observers get a view of decoded_indexes_, the buffer that the next create or update
// passes to parse again.
Status Parser::notify_string_table(size_t table_id) {
  const StringTable& table = context_.string_tables.tables()[table_id];
  return notify(Interests::STRING_TABLE_ENTRIES, [&](Observer& o) {
    return o.on_string_table(context_, table, std::span<const int32_t>(decoded_indexes_));
  });
}

}  // namespace tessel::parser
