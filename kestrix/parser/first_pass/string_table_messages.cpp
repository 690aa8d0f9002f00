/*
 * Decodes create and update messages and hands their entry bytes to parse_first_pass_string_table.
 * A create appends a slot to the created list; an update carries no name or settings of its own
 * and takes them from the slot its table id selects. Both must therefore run in stream order over
 * the same list. A clear also empties that list, so the next create is table 0 again.
 */
#include "kestrix/parser/first_pass/string_table_messages.h"

#include "kestrix/parser/first_pass/message_decode.h"
#include "tessel/proto/messages/server_messages.h"
#include "tessel/stream/snappy_block.h"

namespace kestrix::first_pass {
namespace {

template <class M>
Result<M> decode_checked(std::span<const uint8_t> message, TextCheck check) {
  return check == TextCheck::Strict ? decode_strict<M>(message) : decode_lenient<M>(message);
}

}  // namespace

Status apply_create_string_table(StringTableState& tables, CreatedTableList& created, std::span<const uint8_t> message,
                                 TextCheck check, std::vector<uint8_t>& scratch) {
  VANTORA_ASSIGN_OR_RETURN(const auto create, decode_checked<tessel::proto::CSvcMsgCreateStringTable>(message, check));
  const std::string name = create.name ? create.name->str() : std::string();
  if (!is_kept_table(name)) {
    // The empty slot keeps later ids right: if a dropped table comes first and "userinfo" second,
    // updates address "userinfo" as 1, which would miss it without this slot.
    created.emplace_back(std::nullopt);
    return ok();
  }
  const tessel::string_table::StringTableSettings settings = tessel::string_table::settings_of(create);
  // Added before the entries are read, so a create whose entries fail still holds its number.
  created.emplace_back(CreatedStringTable{name, settings});
  std::span<const uint8_t> data = bytes_of(create.string_data);
  if (create.data_compressed.value_or(false)) {
    if (!tessel::stream::decompress_block(data, scratch).has_value()) return DemoParserError(ErrorKind::MalformedMessage);
    // From here `data` views `scratch`, which must stay unchanged until the parse below returns.
    data = scratch;
  }
  return parse_first_pass_string_table(tables, data, create.num_entries.value_or(0), name, settings);
}

Status apply_update_string_table(StringTableState& tables, const CreatedTableList& created,
                                 std::span<const uint8_t> message, TextCheck check) {
  VANTORA_ASSIGN_OR_RETURN(const auto update, decode_checked<tessel::proto::CSvcMsgUpdateStringTable>(message, check));
  // An update without a table id addresses table 0.
  const int32_t table_id = update.table_id.value_or(0);
  if (table_id < 0 || static_cast<size_t>(table_id) >= created.size()) return ok();
  const std::optional<CreatedStringTable>& table = created[static_cast<size_t>(table_id)];
  if (!table) return ok();
  return parse_first_pass_string_table(tables, bytes_of(update.string_data), update.num_changed_entries.value_or(0),
                                       table->name, table->settings);
}

void clear_string_tables(StringTableState& tables, CreatedTableList& created) {
  // Baselines, player infos and avatar overrides already gathered from the tables stay in place.
  tables.string_tables.clear();
  created.clear();
}

}  // namespace kestrix::first_pass
