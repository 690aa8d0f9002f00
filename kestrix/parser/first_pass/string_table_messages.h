// The string-table messages of a packet, as both passes apply them to the tables they keep: a
// create message numbers a new table and reads its entries when the table is kept, an update
// reads entries into a table created earlier, a clear drops every table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kestrix/parser/demo_parser_error.h"
#include "kestrix/parser/first_pass/stringtables.h"
#include "tessel/string_table/string_table.h"

namespace kestrix::first_pass {

// A string table a create message made, with the settings its entry streams are read with.
// Tables are numbered by creation, every create counting (kept tables or not); update
// messages address them by that number.
struct CreatedStringTable {
  std::string name;
  tessel::string_table::StringTableSettings settings;
};
// By table id; tables the first pass does not keep are empty slots.
using CreatedTableList = std::vector<std::optional<CreatedStringTable>>;

// How a message's texts are taken: the first pass refuses a string-table message whose strings
// are not well-formed UTF-8 (MalformedMessage), as it does every message whose texts it keeps;
// the second pass takes them as they come.
enum class TextCheck : uint8_t { Strict, Lenient };

// A compressed create message is decompressed into `scratch`. Errors: MalformedMessage (the
// message or its compressed entries do not decode) and those of parse_first_pass_string_table.
Status apply_create_string_table(StringTableState& tables, CreatedTableList& created, std::span<const uint8_t> message,
                                 TextCheck check, std::vector<uint8_t>& scratch);
// An update of a table id never created, or of a table not kept, changes nothing.
Status apply_update_string_table(StringTableState& tables, const CreatedTableList& created,
                                 std::span<const uint8_t> message, TextCheck check);
void clear_string_tables(StringTableState& tables, CreatedTableList& created);

}  // namespace kestrix::first_pass
